#include "app/Translations.h"
#include "fakes/FakeInputService.h"
#include "support/EventLoop.h"
#include "ui/TriggerRecorder.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

using Appearance = TriggerRecorder::Appearance;

constexpr quint64 rightOption = ModifierFlag::rightOption;
constexpr quint64 leftOption = ModifierFlag::leftOption;
constexpr quint64 leftControl = ModifierFlag::leftControl;
constexpr quint64 leftShift = ModifierFlag::leftShift;
constexpr quint64 leftCommand = ModifierFlag::leftCommand;

constexpr quint64 shift = ModifierFlag::shift;
constexpr quint64 control = ModifierFlag::control;
constexpr quint64 option = ModifierFlag::option;
constexpr quint64 command = ModifierFlag::command;

constexpr quint32 keyA = 0;
constexpr quint32 keyK = 40;
constexpr quint32 keyF5 = 96;
constexpr quint32 escape = KeyShortcut::escapeKeyCode;

const QString combineText = QStringLiteral("Combine a key with Ctrl, Alt, or Super, or use modifier keys on their own.");

std::string chordCall(quint64 raw)
{
    return "change " + DictationTrigger::modifiers(ModifierChord{raw}).toJson().toStdString();
}

std::string keysCall(quint32 keyCode, quint32 carbonModifiers)
{
    return "change " + DictationTrigger::keys({keyCode, carbonModifiers}).toJson().toStdString();
}

std::string problemCall(const QString& text)
{
    return "problem " + text.toStdString();
}

const std::string noProblem = "problem -";

// The left/right modifier keys: bit, virtual key code (the fake's native key code), Qt key.
const std::tuple<quint64, quint32, int> modifierKeys[] = {
    {ModifierFlag::leftControl, 0x3B, Qt::Key_Control}, {ModifierFlag::rightControl, 0x3E, Qt::Key_Control},
    {ModifierFlag::leftOption, 0x3A, Qt::Key_Alt},      {ModifierFlag::rightOption, 0x3D, Qt::Key_AltGr},
    {ModifierFlag::leftShift, 0x38, Qt::Key_Shift},     {ModifierFlag::rightShift, 0x3C, Qt::Key_Shift},
    {ModifierFlag::leftCommand, 0x37, Qt::Key_Super_L}, {ModifierFlag::rightCommand, 0x36, Qt::Key_Super_R},
};

// Receives what the application's event filters let through.
class KeyTarget : public QWidget {
public:
    std::vector<int> pressed;

protected:
    void keyPressEvent(QKeyEvent* event) override { pressed.push_back(event->key()); }
};

bool sendKey(QWidget& target, QEvent::Type type, int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeCode)
{
    QKeyEvent event(type, qtKey, modifiers, nativeCode, 0, 0);
    event.ignore(); // as the window system sends it: taken only if someone accepts it
    QCoreApplication::sendEvent(&target, &event);
    return event.isAccepted();
}

// A recorder whose callbacks write one line each, in the order they came.
class TriggerRecorderTest : public ::testing::Test {
protected:
    TriggerRecorderTest()
    {
        input.layout = {{keyA, QStringLiteral("a")}, {keyK, QStringLiteral("k")}};
        recorder = std::make_unique<TriggerRecorder>(input);
        recorder->onChange = [this](const std::optional<DictationTrigger>& trigger) {
            calls.push_back("change " + (trigger ? trigger->toJson().toStdString() : "-"));
        };
        recorder->onRecording = [this](bool on) { calls.push_back(on ? "recording on" : "recording off"); };
        recorder->onProblem = [this](const std::optional<QString>& text) {
            calls.push_back(text ? problemCall(*text) : noProblem);
        };
    }

    // Starts a recording and forgets the calls that announced it.
    void startRecording()
    {
        recorder->toggleRecording();
        ASSERT_TRUE(recorder->isRecording());
        calls.clear();
    }

    // Holds exactly the left/right modifier keys `sided`: the window gets their key events.
    void hold(quint64 sided)
    {
        for (const auto& [bit, keyCode, qtKey] : modifierKeys) {
            if ((sided ^ heldKeys) & bit)
                sendKey(window, (sided & bit) ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, {}, keyCode);
        }
        heldKeys = sided;
        input.setModifiers(sided, 0);
    }

    FakeInputService input;
    KeyTarget window;
    quint64 heldKeys = 0;
    std::vector<std::string> calls; // outlives the recorder, which reports a recording it ends when destroyed
    std::unique_ptr<TriggerRecorder> recorder;
};

TEST(TriggerRecorderAppearance, TitleHintAndClearButtonFollowTheState)
{
    const auto rightAlt = DictationTrigger::modifiers(ModifierChord::rightOption());
    const auto ctrlAltSpace =
        DictationTrigger::keys({KeyShortcut::spaceKeyCode, KeyShortcut::controlMask | KeyShortcut::optionMask});
    const QString idleHint = QStringLiteral("Activate, then press your preferred shortcut");
    const QString recordingHint = QStringLiteral("Press Esc to cancel shortcut recording");
    const struct {
        std::optional<DictationTrigger> trigger;
        bool isRecording;
        quint64 held;
        Appearance shown;
    } cases[] = {
        {std::nullopt, false, 0, {QStringLiteral("Set Shortcut"), idleHint, false}},
        {rightAlt, false, 0, {QStringLiteral("Right Alt"), idleHint, true}},
        {ctrlAltSpace, false, 0, {QStringLiteral("Ctrl+Alt+Space"), idleHint, true}},
        {rightAlt, true, 0, {QStringLiteral("Press Shortcut…"), recordingHint, false}},
        {std::nullopt, true, 0, {QStringLiteral("Press Shortcut…"), recordingHint, false}},
        {rightAlt, true, leftControl | leftOption, {QStringLiteral("Ctrl+Alt…"), recordingHint, false}},
    };
    FakeInputService input;
    for (const auto& c : cases) {
        EXPECT_EQ(TriggerRecorder::appearance(c.trigger, c.isRecording, ModifierChord{c.held}, &input), c.shown)
            << c.shown.title.toStdString();
    }
}

TEST_F(TriggerRecorderTest, StartingClearsTheProblemAnnouncesTheRecordingAndWatchesTheKeys)
{
    recorder->toggleRecording();
    EXPECT_EQ(calls, (std::vector<std::string>{noProblem, "recording on"}));
    EXPECT_TRUE(recorder->isMonitoring());

    calls.clear();
    recorder->toggleRecording();
    EXPECT_EQ(calls, std::vector<std::string>{"recording off"});
    EXPECT_FALSE(recorder->isMonitoring());

    recorder->stopRecording();
    EXPECT_EQ(calls.size(), 1u) << "stopping when nothing is recorded has no effect";
}

TEST_F(TriggerRecorderTest, ChordIsCommittedWhenItsLastKeyGoesUp)
{
    const struct {
        const char* name;
        std::vector<quint64> changes; // held keys after each modifier change
        quint64 chord;
    } cases[] = {
        {"right alt", {rightOption, 0}, rightOption},
        {"union of keys pressed one after the other", {leftControl, leftControl | leftOption, leftOption, 0},
         leftControl | leftOption},
        {"all eight keys at once", {0x207F, 0}, 0x207F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startRecording();
        for (quint64 held : c.changes) {
            if (held != 0)
                EXPECT_TRUE(recorder->title().endsWith(QStringLiteral("…")));
            hold(held);
        }
        EXPECT_EQ(calls, (std::vector<std::string>{noProblem, chordCall(c.chord), "recording off"}));
        EXPECT_FALSE(recorder->isRecording());
        EXPECT_FALSE(recorder->isMonitoring());
        calls.clear();
    }
}

TEST_F(TriggerRecorderTest, TitleShowsTheChordWhileItIsHeld)
{
    startRecording();
    hold(leftControl);
    EXPECT_EQ(recorder->title(), QStringLiteral("Ctrl…"));
    hold(leftControl | rightOption);
    EXPECT_EQ(recorder->title(), QStringLiteral("Ctrl+Right Alt…"));
}

TEST_F(TriggerRecorderTest, KeysHeldWhenRecordingStartsAreIgnoredUntilAllAreUp)
{
    hold(leftCommand);
    startRecording();
    hold(leftCommand | leftShift);
    hold(0);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorder->held(), ModifierChord{});

    hold(rightOption);
    hold(0);
    EXPECT_EQ(calls, (std::vector<std::string>{noProblem, chordCall(rightOption), "recording off"}));
}

TEST_F(TriggerRecorderTest, KeyDownsAreJudgedByKeyAndModifiers)
{
    input.takenBySystem = {{keyK, KeyShortcut::controlMask}};
    const QString usedText = QStringLiteral("Ctrl+K is used by the system. Choose another shortcut.");
    const std::vector<std::string> cancelled = {"recording off"};
    const struct {
        const char* name;
        quint32 keyCode;
        quint64 flags;
        std::vector<std::string> calls;
        bool stillRecording;
    } cases[] = {
        {"ctrl alt K", keyK, control | option, {noProblem, keysCall(keyK, 0x1800), "recording off"}, false},
        {"super K", keyK, command, {noProblem, keysCall(keyK, KeyShortcut::commandMask), "recording off"}, false},
        {"shift alt A", keyA, shift | option, {noProblem, keysCall(keyA, 0xA00), "recording off"}, false},
        {"A alone", keyA, 0, {problemCall(combineText)}, true},
        {"shift A", keyA, shift, {problemCall(combineText)}, true},
        {"F5 alone", keyF5, 0, {noProblem, keysCall(keyF5, 0), "recording off"}, false},
        {"shift F5", keyF5, shift, {noProblem, keysCall(keyF5, KeyShortcut::shiftMask), "recording off"}, false},
        {"escape alone cancels", escape, 0, cancelled, false},
        {"shift escape", escape, shift, {problemCall(combineText)}, true},
        {"ctrl escape", escape, control, {noProblem, keysCall(escape, KeyShortcut::controlMask), "recording off"}, false},
        {"used by the system", keyK, control, {problemCall(usedText)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startRecording();
        recorder->handleKeyDown(c.keyCode, c.flags);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(recorder->isRecording(), c.stillRecording);
        EXPECT_EQ(recorder->isMonitoring(), c.stillRecording);
        recorder->stopRecording();
    }
}

TEST_F(TriggerRecorderTest, EveryFunctionKeyMayStandAlone)
{
    const quint32 functionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                    103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
    for (quint32 key : functionKeys) {
        startRecording();
        recorder->handleKeyDown(key, 0);
        EXPECT_EQ(calls, (std::vector<std::string>{noProblem, keysCall(key, 0), "recording off"})) << key;
    }
}

TEST_F(TriggerRecorderTest, KeyWithoutAShortcutEndsTheRecording)
{
    startRecording();
    recorder->handleKeyDown(std::nullopt, control);
    EXPECT_EQ(calls, std::vector<std::string>{"recording off"});
}

TEST_F(TriggerRecorderTest, ModifiersOfARejectedShortcutNeverBecomeAChord)
{
    startRecording();
    hold(leftShift);
    recorder->handleKeyDown(keyA, shift);
    EXPECT_EQ(recorder->title(), QStringLiteral("Press Shortcut…"));
    hold(0);
    EXPECT_EQ(calls, std::vector<std::string>{problemCall(combineText)});
    EXPECT_TRUE(recorder->isRecording());

    // A chord pressed afterwards is recorded without the Shift seen before.
    hold(rightOption);
    hold(0);
    EXPECT_EQ(calls, (std::vector<std::string>{problemCall(combineText), noProblem, chordCall(rightOption),
                                               "recording off"}));
}

TEST_F(TriggerRecorderTest, ClearingReportsNoProblemThenNoTrigger)
{
    recorder->setTrigger(DictationTrigger::modifiers(ModifierChord::rightOption()));
    recorder->clear();
    EXPECT_EQ(calls, (std::vector<std::string>{noProblem, "change -"}));
}

TEST_F(TriggerRecorderTest, RecordingEndsWhenTheApplicationIsLeftTheViewHiddenOrDestroyed)
{
    const struct {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"application inactive", [] { emit qApp->applicationStateChanged(Qt::ApplicationInactive); }},
        {"view hidden", [this] { recorder->hide(); }},
        {"view destroyed", [this] { recorder.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!recorder)
            recorder = std::make_unique<TriggerRecorder>(input);
        recorder->onRecording = [this](bool on) { calls.push_back(on ? "recording on" : "recording off"); };
        recorder->show();
        startRecording();
        c.end();
        EXPECT_EQ(calls, std::vector<std::string>{"recording off"});
        sendKey(window, QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, keyK);
        EXPECT_EQ(window.pressed.back(), Qt::Key_K) << "the key events are the window's again";
        window.pressed.clear();
        calls.clear();
    }
    settle(); // the window system's answers to showing and hiding come before the next test
}

TEST_F(TriggerRecorderTest, KeyPressesAreTakenFromTheWindowsWhileRecording)
{
    startRecording();

    // A modifier key is a modifier change: the window still gets it, and the recording goes on.
    hold(leftShift);
    EXPECT_EQ(window.pressed, std::vector<int>{Qt::Key_Shift});
    EXPECT_EQ(recorder->title(), QStringLiteral("Shift…"));
    EXPECT_TRUE(calls.empty());

    // No shortcut of the window fires, and the key press itself is the recorder's.
    const auto modifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier;
    EXPECT_TRUE(sendKey(window, QEvent::ShortcutOverride, Qt::Key_K, modifiers, keyK));
    sendKey(window, QEvent::KeyPress, Qt::Key_K, modifiers, keyK);
    EXPECT_EQ(window.pressed.size(), 1u);
    const quint32 carbon = KeyShortcut::shiftMask | KeyShortcut::controlMask | KeyShortcut::commandMask;
    EXPECT_EQ(calls, (std::vector<std::string>{noProblem, keysCall(keyK, carbon), "recording off"}));

    sendKey(window, QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, keyK);
    EXPECT_EQ(window.pressed.back(), Qt::Key_K) << "keys reach the window again once the recording ended";
}

TEST_F(TriggerRecorderTest, AltFromTheKeyEventCountsAsACommandModifier)
{
    startRecording();
    sendKey(window, QEvent::KeyPress, Qt::Key_A, Qt::AltModifier | Qt::ShiftModifier, keyA);
    EXPECT_EQ(calls, (std::vector<std::string>{noProblem, keysCall(keyA, KeyShortcut::optionMask | KeyShortcut::shiftMask),
                                               "recording off"}));
}

TEST(TriggerRecorderWidget, ButtonsShowTheStateAndActOnIt)
{
    FakeInputService input;
    TriggerRecorder recorder(input);
    std::vector<std::optional<DictationTrigger>> changes;
    recorder.onChange = [&](const std::optional<DictationTrigger>& trigger) { changes.push_back(trigger); };
    recorder.setTrigger(DictationTrigger::modifiers(ModifierChord::rightOption()));
    recorder.show();
    auto* button = recorder.findChild<QPushButton*>();
    auto* clearButton = recorder.findChild<QToolButton*>();
    ASSERT_TRUE(button && clearButton);
    EXPECT_EQ(button->text(), QStringLiteral("Right Alt"));
    EXPECT_TRUE(clearButton->isVisible());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Dictation Shortcut"));

    button->click();
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(button->text(), QStringLiteral("Press Shortcut…"));
    EXPECT_EQ(button->accessibleDescription(), QStringLiteral("Press Esc to cancel shortcut recording"));
    EXPECT_FALSE(clearButton->isVisible());
    sendKey(*button, QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, 0x3B);
    EXPECT_EQ(button->text(), QStringLiteral("Ctrl…"));
    const QString folder = QStringLiteral(MURVEL_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    recorder.grab().save(folder + QStringLiteral("/trigger-recorder-recording.png"));

    button->click();
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(clearButton->isVisible());
    clearButton->click();
    EXPECT_EQ(changes, std::vector<std::optional<DictationTrigger>>{std::nullopt});

    recorder.setTrigger(DictationTrigger::keys({KeyShortcut::spaceKeyCode, KeyShortcut::controlMask | KeyShortcut::optionMask}));
    settle();
    recorder.adjustSize();
    recorder.grab().save(folder + QStringLiteral("/trigger-recorder.png"));
    recorder.hide();
    settle();
}

// What a push button draws of its text: "&&" is one "&", a single "&" marks the mnemonic and is not drawn.
QString drawnText(const QString& text)
{
    QString drawn;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && ++i == text.size())
            break;
        drawn += text[i];
    }
    return drawn;
}

TEST(TriggerRecorderWidget, TitleIsDrawnAsItIsGivenAsTheValueAndKeepsItsWidth)
{
    FakeInputService input;
    input.layout = {{26, QStringLiteral("&")}};
    TriggerRecorder recorder(input);
    recorder.setTrigger(DictationTrigger::keys({26, KeyShortcut::controlMask | KeyShortcut::optionMask}));
    recorder.show();
    settle();
    auto* button = recorder.findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(drawnText(button->text()), QStringLiteral("Ctrl+Alt+&"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Ctrl+Alt+&"));
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Dictation Shortcut"));

    // One width from the click to a held modifier key; a longer chord widens it, for the rest of the recording.
    const int width = button->width();
    button->click();
    settle();
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Press Shortcut…"));
    EXPECT_EQ(button->width(), width);
    const auto press = [&](const std::tuple<quint64, quint32, int>& modifierKey) {
        sendKey(*button, QEvent::KeyPress, std::get<2>(modifierKey), Qt::NoModifier, std::get<1>(modifierKey));
        settle();
        return button->width();
    };
    EXPECT_EQ(press(modifierKeys[1]), width);
    EXPECT_EQ(drawnText(button->text()), QStringLiteral("Right Ctrl…"));
    const int wider = press(modifierKeys[3]);
    EXPECT_GE(wider, button->sizeHint().width());
    EXPECT_EQ(drawnText(button->text()), QStringLiteral("Right Ctrl+Right Alt…"));
    sendKey(*button, QEvent::KeyRelease, Qt::Key_AltGr, Qt::NoModifier, std::get<1>(modifierKeys[3]));
    settle();
    EXPECT_EQ(button->width(), wider) << "no narrower until the recording ends";
    recorder.stopRecording();
}

TEST(TriggerRecorderWidget, TextsAreTranslated)
{
    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    FakeInputService input;
    TriggerRecorder recorder(input);
    EXPECT_EQ(recorder.title(), QString::fromUtf8("设置快捷键"));
    useInterfaceLocale(QLocale(QLocale::English));
}

} // namespace
} // namespace murvel::test
