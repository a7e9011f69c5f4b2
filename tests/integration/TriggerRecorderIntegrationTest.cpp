#include "platform/x11/X11InputService.h"
#include "support/EventLoop.h"
#include "support/XTestClient.h"
#include "ui/TriggerRecorder.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

// A window with the recorder and a text field that has the keyboard focus, on a real X server.
class TriggerRecorderIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
        input = std::make_unique<X11InputService>();
        ASSERT_EQ(input->unavailableReason(), std::nullopt);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        recorder = new TriggerRecorder(*input, window.get());
        field = new QLineEdit(window.get());
        layout->addWidget(recorder);
        layout->addWidget(field);
        recorder->onChange = [this](const std::optional<DictationTrigger>& trigger) { changes.push_back(trigger); };
        window->show();
        window->activateWindow();
        field->setFocus();
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window.get(); }, 5s));
    }

    void startRecording()
    {
        recorder->toggleRecording();
        ASSERT_TRUE(recorder->isRecording());
    }

    std::unique_ptr<X11InputService> input;
    std::unique_ptr<QWidget> window;
    TriggerRecorder* recorder = nullptr;
    QLineEdit* field = nullptr;
    std::vector<std::optional<DictationTrigger>> changes;
    XTestClient keyboard;
};

TEST_F(TriggerRecorderIntegrationTest, RightAltHeldAndReleasedBecomesTheChord)
{
    startRecording();
    keyboard.press("RALT");
    ASSERT_TRUE(waitUntil([&] { return recorder->held() == ModifierChord::rightOption(); }, 5s));
    EXPECT_EQ(recorder->title(), QStringLiteral("Right Alt…"));
    keyboard.release("RALT");
    ASSERT_TRUE(waitUntil([&] { return !recorder->isRecording(); }, 5s));
    EXPECT_EQ(changes, (std::vector<std::optional<DictationTrigger>>{DictationTrigger::modifiers(ModifierChord::rightOption())}));
}

TEST_F(TriggerRecorderIntegrationTest, KeyWithModifiersBecomesTheShortcutAndNeverReachesTheField)
{
    const struct {
        const char* name;
        std::vector<const char*> modifiers;
        quint32 carbonModifiers;
    } cases[] = {
        {"ctrl alt K", {"LCTL", "LALT"}, KeyShortcut::controlMask | KeyShortcut::optionMask},
        {"super K", {"LWIN"}, KeyShortcut::commandMask},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        changes.clear();
        startRecording();
        for (const char* key : c.modifiers)
            keyboard.press(key);
        keyboard.tap("AC08"); // K on a US layout
        for (const char* key : c.modifiers)
            keyboard.release(key);
        ASSERT_TRUE(waitUntil([&] { return !recorder->isRecording(); }, 5s));
        EXPECT_EQ(changes, (std::vector<std::optional<DictationTrigger>>{DictationTrigger::keys({40, c.carbonModifiers})}));
    }
    EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(TriggerRecorderIntegrationTest, EscapeCancelsAndTheFieldGetsKeysAgainAfterwards)
{
    startRecording();
    keyboard.tap("ESC");
    ASSERT_TRUE(waitUntil([&] { return !recorder->isRecording(); }, 5s));
    EXPECT_TRUE(changes.empty());

    keyboard.tap("AC08");
    EXPECT_TRUE(waitUntil([&] { return field->text() == QStringLiteral("k"); }, 5s));
}

} // namespace
} // namespace murvel::test
