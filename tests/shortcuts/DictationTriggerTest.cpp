#include "fakes/FakeInputService.h"
#include "fakes/MemorySettings.h"
#include "shortcuts/HotKeys.h"

#include <gtest/gtest.h>

namespace murvel::test {
namespace {

const QString key = QStringLiteral("DictationTrigger");

std::optional<DictationTrigger> readStored(const std::optional<QByteArray>& stored)
{
    MemorySettings settings;
    if (stored)
        settings.setValue(key, *stored);
    return HotKeys::savedTrigger(settings);
}

TEST(StoredTrigger, ReadsEachStoredForm)
{
    const auto rightOption = DictationTrigger::modifiers(ModifierChord{0x40});
    const auto optionSpace = DictationTrigger::keys(KeyShortcut{49, 2048});
    const struct {
        const char* name;
        std::optional<QByteArray> stored;
        std::optional<DictationTrigger> expected;
    } cases[] = {
        {"absent", std::nullopt, rightOption},
        {"empty", QByteArray(""), std::nullopt},
        {"chord", R"({"modifiers":{"_0":{"rawValue":64}}})", rightOption},
        {"two-key chord", R"({"modifiers":{"_0":{"rawValue":33}}})", DictationTrigger::modifiers(ModifierChord{0x21})},
        {"keys", R"({"keys":{"_0":{"carbonKeyCode":49,"carbonModifiers":2048}}})", optionSpace},
        {"unknown keys beside the case", R"({"keys":{"_0":{"carbonKeyCode":49,"carbonModifiers":2048}},"x":1})",
         optionSpace},
        {"both cases", R"({"keys":{},"modifiers":{}})", std::nullopt},
        {"both cases, each complete",
         R"({"keys":{"_0":{"carbonKeyCode":49,"carbonModifiers":2048}},"modifiers":{"_0":{"rawValue":64}}})",
         std::nullopt},
        {"no case", "{}", std::nullopt},
        {"not JSON", "Right Option", std::nullopt},
        {"top level array", "[1]", std::nullopt},
        {"payload without _0", R"({"modifiers":{"rawValue":64}})", std::nullopt},
        {"raw value as text", R"({"modifiers":{"_0":{"rawValue":"64"}}})", std::nullopt},
        {"negative raw value", R"({"modifiers":{"_0":{"rawValue":-64}}})", std::nullopt},
        {"fractional raw value", R"({"modifiers":{"_0":{"rawValue":64.5}}})", std::nullopt},
        {"chord of nothing", R"({"modifiers":{"_0":{"rawValue":0}}})", std::nullopt},
        {"chord with a side-independent bit", R"({"modifiers":{"_0":{"rawValue":524352}}})", std::nullopt},
        {"key code missing", R"({"keys":{"_0":{"carbonModifiers":2048}}})", std::nullopt},
        {"key code beyond 32 bits", R"({"keys":{"_0":{"carbonKeyCode":4294967296,"carbonModifiers":0}}})",
         std::nullopt},
        {"largest key code", R"({"keys":{"_0":{"carbonKeyCode":4294967295,"carbonModifiers":0}}})",
         DictationTrigger::keys(KeyShortcut{4294967295u, 0})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readStored(c.stored), c.expected) << c.name;
}

TEST(StoredTrigger, ValueOfAnotherTypeReadsAsAbsent)
{
    MemorySettings settings;
    settings.setValue(key, QStringLiteral(R"({"keys":{}})"));
    EXPECT_EQ(HotKeys::savedTrigger(settings), HotKeys::defaultTrigger());
}

TEST(StoredTrigger, WritesTheCompactFormAndEmptyDataForNone)
{
    MemorySettings settings;
    HotKeys::setSavedTrigger(settings, DictationTrigger::keys(KeyShortcut{49, 2048}));
    EXPECT_EQ(settings.dataValue(key), QByteArray(R"({"keys":{"_0":{"carbonKeyCode":49,"carbonModifiers":2048}}})"));

    HotKeys::setSavedTrigger(settings, DictationTrigger::modifiers(ModifierChord::rightOption()));
    EXPECT_EQ(settings.dataValue(key), QByteArray(R"({"modifiers":{"_0":{"rawValue":64}}})"));

    HotKeys::setSavedTrigger(settings, std::nullopt);
    EXPECT_EQ(settings.dataValue(key), QByteArray(""));
    EXPECT_EQ(HotKeys::savedTrigger(settings), std::nullopt) << "a cleared trigger stays cleared";
}

TEST(KeyShortcut, DescriptionNamesModifiersThenTheKey)
{
    FakeInputService input;
    input.layout = {{0, QStringLiteral("a")}, {50, QStringLiteral("ö")}};
    const struct {
        KeyShortcut shortcut;
        const char* text;
    } cases[] = {
        {{49, 0x800}, "Alt+Space"},
        {{0, 0x1B00}, "Ctrl+Alt+Shift+Super+A"},
        {{50, 0x1000}, "Ctrl+Ö"},
        {{122, 0}, "F1"},
        {{90, 0x200}, "Shift+F20"},
        {{53, 0x1000}, "Ctrl+Esc"},
        {{36, 0x100}, "Super+Enter"},
        {{48, 0x800}, "Alt+Tab"},
        {{51, 0x1000}, "Ctrl+Backspace"},
        {{126, 0x1000}, "Ctrl+Up"},
        {{87, 0x1000}, "Ctrl+Num+5"},
        {{71, 0x1000}, "Ctrl+Num Lock"},
        {{76, 0x1000}, "Ctrl+Num+Enter"},
        {{1, 0x1000}, "Ctrl+\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.shortcut.description(&input), QString::fromUtf8(c.text)) << c.text;
}

TEST(KeyShortcut, ModifierFlagsBecomeTheCarbonMask)
{
    const auto shortcut = KeyShortcut::fromKeyAndFlags(
        KeyShortcut::escapeKeyCode, ModifierFlag::withSideIndependentBits(ModifierFlag::rightOption | ModifierFlag::leftShift));
    EXPECT_EQ(shortcut, (KeyShortcut{53, 0x800 | 0x200}));
    EXPECT_EQ(KeyShortcut::carbonModifiersFromFlags(ModifierFlag::control | ModifierFlag::command), 0x1100u);
}

} // namespace
} // namespace murvel::test
