#include "common/AppAnalytics.h"
#include "common/MurvelError.h"
#include "dictation/AudioCapture.h"
#include "dictation/ClipboardSnapshot.h"
#include "dictation/Dictation.h"
#include "dictation/SpeechSegmenter.h"
#include "dictation/InsertionError.h"
#include "fakes/FakeAnalyticsClient.h"
#include "fakes/FakeAudioInput.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeInputService.h"
#include "fakes/FakeInsertionService.h"
#include "fakes/FakePasteboard.h"
#include "fakes/FakeUtteranceTranscriber.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/MemorySettings.h"
#include "shortcuts/HotKeys.h"
#include "support/DictationRig.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

using Phase = Dictation::Phase;
using Discard = Dictation::Discard;

using Rig = DictationRig;


TEST(DictationOperations, EachOperationActsOnlyInItsPhases)
{
    enum class Operation { toggle, start, finish, cancel, microphoneChanged };
    struct Row {
        Phase phase;
        Operation operation;
        Phase after;
    };
    const Row rows[] = {
        {Phase::idle, Operation::toggle, Phase::recording},
        {Phase::idle, Operation::start, Phase::recording},
        {Phase::idle, Operation::finish, Phase::idle},
        {Phase::idle, Operation::cancel, Phase::idle},
        {Phase::idle, Operation::microphoneChanged, Phase::idle},
        {Phase::recording, Operation::toggle, Phase::finishing},
        {Phase::recording, Operation::start, Phase::recording},
        {Phase::recording, Operation::finish, Phase::finishing},
        {Phase::recording, Operation::cancel, Phase::cancelling},
        {Phase::recording, Operation::microphoneChanged, Phase::finishing},
        {Phase::finishing, Operation::toggle, Phase::finishing},
        {Phase::finishing, Operation::start, Phase::finishing},
        {Phase::finishing, Operation::finish, Phase::finishing},
        {Phase::finishing, Operation::cancel, Phase::cancelling},
        {Phase::finishing, Operation::microphoneChanged, Phase::finishing},
        {Phase::cancelling, Operation::toggle, Phase::cancelling},
        {Phase::cancelling, Operation::start, Phase::cancelling},
        {Phase::cancelling, Operation::finish, Phase::cancelling},
        {Phase::cancelling, Operation::cancel, Phase::cancelling},
        {Phase::cancelling, Operation::microphoneChanged, Phase::cancelling},
        {Phase::inserting, Operation::toggle, Phase::inserting},
        {Phase::inserting, Operation::start, Phase::inserting},
        {Phase::inserting, Operation::finish, Phase::inserting},
        {Phase::inserting, Operation::cancel, Phase::inserting},
        {Phase::inserting, Operation::microphoneChanged, Phase::inserting},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Dictation::rawValue(row.phase).toStdString() + " / operation " +
                     std::to_string(int(row.operation)));
        Rig rig;
        enterPhase(rig, row.phase);
        ASSERT_EQ(rig.dictation.phase(), row.phase);
        const int engines = rig.audioInput.engineCount();
        switch (row.operation) {
        case Operation::toggle:
            rig.dictation.toggle();
            break;
        case Operation::start:
            rig.dictation.start();
            break;
        case Operation::finish:
            rig.dictation.finish();
            break;
        case Operation::cancel:
            rig.dictation.cancel(Discard::cancelled);
            break;
        case Operation::microphoneChanged:
            rig.dictation.microphoneChanged();
            break;
        }
        EXPECT_EQ(rig.dictation.phase(), row.after);
        if (row.phase != Phase::idle)
            EXPECT_EQ(rig.audioInput.engineCount(), engines) << "a running session's capture is never replaced";
        rig.insertion.releasePaste();
        rig.transcriber.answerInstantly([](const std::vector<float>&) { return QString(); });
        rig.dictation.teardown();
        settle();
    }
}

TEST(DictationOperations, PhasesHaveTheirRawValues)
{
    const std::pair<Phase, const char*> rows[] = {{Phase::idle, "idle"},
                                                  {Phase::recording, "recording"},
                                                  {Phase::finishing, "finishing"},
                                                  {Phase::cancelling, "cancelling"},
                                                  {Phase::inserting, "inserting"}};
    for (const auto& [phase, raw] : rows) {
        EXPECT_EQ(Dictation::rawValue(phase), QString::fromLatin1(raw));
        EXPECT_EQ(Dictation::phaseFromRawValue(QString::fromLatin1(raw)), phase);
    }
    EXPECT_EQ(Dictation::phaseFromRawValue(QStringLiteral("Recording")), std::nullopt);
}


// MARK: outcomes

struct OutcomeRow {
    const char* name;
    std::function<void(Rig&)> play;
    QString message;
    MessageKind kind;
    const char* result;
    bool counted;      // recognized_characters reported
    bool pasted;       // the insertion was asked to paste
    QString clipboard; // what the clipboard holds afterwards
};

void dictate(Rig& rig) { rig.dictate(); }

std::function<void(Rig&)> dictateWith(std::function<void(Rig&)> arrange)
{
    return [arrange](Rig& rig) {
        arrange(rig);
        rig.dictate();
    };
}

std::function<void(Rig&)> failPasteWith(std::exception_ptr error, bool passwordTarget = false, PasteKeys keys = {})
{
    return dictateWith([error, passwordTarget, keys](Rig& rig) {
        rig.insertion.pasteError = error;
        rig.insertion.target->isPassword = passwordTarget;
        rig.insertion.target->paste = keys;
    });
}

const PasteKeys controlShiftV{PasteKeys::Source::clipboard, QStringLiteral("Ctrl+Shift+V")};
const PasteKeys shiftInsert{PasteKeys::Source::primarySelection, QStringLiteral("Shift+Insert")};

QString withNote(const QString& reason, const QString& note) { return reason + QLatin1Char(' ') + note; }

TEST(DictationOutcomes, EachEndHasItsMessageKindAndResult)
{
    const QString copied = QStringLiteral("Your words are copied — press Ctrl+V to paste.");
    const QString notCopied = QStringLiteral("Your words weren’t copied. Find them in History.");
    const QString inHistory = QStringLiteral("Find your words in History.");
    const QString noField = QStringLiteral("No text field to type into was found.");
    const QString switched = QStringLiteral("You switched to another app.");
    const QString words = QStringLiteral("hello world");
    const auto noTarget = [](Rig& rig) { rig.insertion.target.reset(); };
    const auto insertionError = [](InsertionError::Case value) {
        return std::make_exception_ptr(InsertionError(value, QStringLiteral("Editor")));
    };
    const QString passwordText = InsertionError(InsertionError::passwordField).errorDescription();
    const QString secureText = InsertionError(InsertionError::secureInput).errorDescription();
    const QString fieldLostText = InsertionError(InsertionError::fieldLost).errorDescription();
    const QString writeText = ClipboardSnapshot::Failure(ClipboardSnapshot::Failure::write).errorDescription();

    const OutcomeRow rows[] = {
        {"pasted", dictate, "Inserted into Editor", MessageKind::success, "paste_requested", true, true, {}},
        {"pasted and left on the clipboard", dictateWith([](Rig& rig) { rig.insertion.alsoCopied = true; }),
         "Inserted into Editor. If they didn’t appear, press Ctrl+V.", MessageKind::success, "paste_requested", true,
         true, {}},
        // The notes name the key that pastes in the destination, and none where no key pastes the clipboard.
        {"pasted into xterm and left on its selection", dictateWith([&](Rig& rig) {
             rig.insertion.alsoCopied = true;
             rig.insertion.target->paste = shiftInsert;
         }),
         "Inserted into Editor. If they didn’t appear, press Shift+Insert.", MessageKind::success, "paste_requested",
         true, true, {}},
        {"terminal lost", failPasteWith(insertionError(InsertionError::notInFront), false, controlShiftV),
         withNote(switched, QStringLiteral("Your words are copied — press Ctrl+Shift+V to paste.")),
         MessageKind::copied, "target_changed", true, true, words},
        {"xterm lost", failPasteWith(insertionError(InsertionError::notInFront), false, shiftInsert),
         withNote(switched, QStringLiteral("Your words are copied.")), MessageKind::copied, "target_changed", true,
         true, words},
        {"no destination", dictateWith(noTarget), withNote(noField, copied), MessageKind::copied, "retained", true,
         false, words},
        {"no destination, copy fails", dictateWith([&](Rig& rig) {
             noTarget(rig);
             rig.pasteboard.failsWrites = true;
         }),
         withNote(noField, inHistory), MessageKind::info, "retained", true, false, {}},
        {"no destination, secure input now", dictateWith([&](Rig& rig) {
             noTarget(rig);
             rig.workspace.secureInput = true;
         }),
         withNote(noField, notCopied), MessageKind::info, "retained", true, false, {}},
        {"no destination, started private",
         [&](Rig& rig) {
             noTarget(rig);
             rig.workspace.secureInput = true;
             rig.start();
             rig.workspace.secureInput = false;
             rig.speak();
             rig.dictation.finish();
             settle();
         },
         withNote(noField, notCopied), MessageKind::info, "retained", true, false, {}},
        {"destination lost", failPasteWith(insertionError(InsertionError::notInFront)), withNote(switched, copied),
         MessageKind::copied, "target_changed", true, true, words},
        {"password field at paste time", failPasteWith(insertionError(InsertionError::passwordField)),
         withNote(passwordText, notCopied), MessageKind::problem, "insertion_failed", true, true, {}},
        {"secure input at paste time", failPasteWith(insertionError(InsertionError::secureInput)),
         withNote(secureText, notCopied), MessageKind::problem, "insertion_failed", true, true, {}},
        {"field lost", failPasteWith(insertionError(InsertionError::fieldLost)), withNote(fieldLostText, copied),
         MessageKind::problem, "insertion_failed", true, true, words},
        {"field became read-only", failPasteWith(insertionError(InsertionError::notEditable)),
         withNote(noField, copied), MessageKind::copied, "retained", true, true, words},
        {"paste never read", failPasteWith(insertionError(InsertionError::pasteNotTaken)),
         withNote(QStringLiteral("Couldn’t paste your words."), copied), MessageKind::problem, "insertion_failed", true,
         true, words},
        {"field lost from a password target", failPasteWith(insertionError(InsertionError::fieldLost), true),
         withNote(fieldLostText, notCopied), MessageKind::problem, "insertion_failed", true, true, {}},
        {"clipboard write failed",
         failPasteWith(std::make_exception_ptr(ClipboardSnapshot::Failure(ClipboardSnapshot::Failure::write))),
         withNote(writeText, inHistory), MessageKind::problem, "insertion_failed", true, true, {}},
        {"microphone changed",
         [](Rig& rig) {
             rig.start();
             rig.speak();
             rig.capture.stop();
             rig.capture.onInterruption();
             settle();
         },
         withNote(QStringLiteral("The microphone changed, so recording stopped."), copied), MessageKind::problem,
         "interrupted", true, false, words},
        {"stopped unexpectedly",
         [](Rig& rig) {
             rig.start();
             rig.speak();
             rig.capture.stop();
             settle();
         },
         withNote(QStringLiteral("Recording stopped unexpectedly."), copied), MessageKind::problem, "interrupted",
         true, false, words},
        {"transcription failed", dictateWith([](Rig& rig) {
             rig.transcriber.answerInstantly([](const std::vector<float>&) -> QString {
                 throw MurvelError::message(QStringLiteral("Please download the voice pack first."));
             });
         }),
         "Please download the voice pack first.", MessageKind::problem, "transcription_failed", false, false, {}},
        {"nothing heard",
         [](Rig& rig) {
             rig.start();
             rig.silence();
             rig.dictation.finish();
             settle();
         },
         "No speech was heard. Check your microphone and try again.", MessageKind::problem, "no_speech", true, false,
         {}},
        {"not recognised", dictateWith([](Rig& rig) { rig.spokenText.clear(); }),
         "Couldn’t make that out. Please try again.", MessageKind::problem, "empty_result", true, false, {}},
        {"cancelled with Escape",
         [](Rig& rig) {
             rig.start();
             rig.speak();
             rig.pressEscape();
             settle();
         },
         "Cancelled", MessageKind::cancelled, "cancelled", false, false, {}},
        {"accidental press",
         [](Rig& rig) {
             rig.start();
             rig.speak();
             rig.dictation.cancel(Discard::accidental);
             settle();
         },
         "", MessageKind::info, "accidental", false, false, {}},
    };

    for (const OutcomeRow& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        row.play(rig);

        EXPECT_EQ(rig.dictation.phase(), Phase::idle);
        EXPECT_EQ(rig.dictation.message(), row.message);
        EXPECT_EQ(rig.dictation.messageKind(), row.kind);
        EXPECT_EQ(int(rig.insertion.pastes.size()), row.pasted ? 1 : 0);
        EXPECT_EQ(rig.clipboardText(), row.clipboard);
        EXPECT_EQ(rig.events, (std::vector<std::string>{"started", "ended"}));
        const auto finished = rig.lastEvent(QStringLiteral("dictation_finished"));
        ASSERT_TRUE(finished);
        EXPECT_EQ(rig.eventCount(QStringLiteral("dictation_finished")), 1);
        EXPECT_EQ((*finished)[QStringLiteral("result")].toString(), QString::fromLatin1(row.result));
        EXPECT_EQ(finished->contains(QStringLiteral("recognized_characters")), row.counted);
        EXPECT_TRUE(finished->contains(QStringLiteral("duration_seconds")));
    }
}

TEST(DictationOutcomes, WordsReachTheHistoryBeforeTheyAreInsertedAndAreCountedAsCharacters)
{
    Rig rig;
    rig.spokenText = QStringLiteral("你好，世界");
    rig.insertion.holdPaste = true;
    rig.dictate();
    ASSERT_EQ(rig.dictation.phase(), Phase::inserting);
    EXPECT_EQ(rig.results, std::vector<QString>{rig.spokenText});
    EXPECT_EQ(rig.dictation.liveTranscript(), rig.spokenText);
    EXPECT_EQ(rig.insertion.pastes.at(0).text, rig.spokenText);

    rig.pressEscape();
    EXPECT_EQ(rig.dictation.phase(), Phase::inserting) << "Escape no longer cancels once inserting";
    rig.insertion.releasePaste();
    settle();
    EXPECT_EQ((*rig.lastEvent(QStringLiteral("dictation_finished")))[QStringLiteral("recognized_characters")].toInt(), 5);
}

TEST(DictationOutcomes, FinalizationTimeOnlyWhenTheRecordingWasEnded)
{
    Rig finished;
    finished.insertion.holdLookup = true;
    finished.start();
    finished.speak();
    finished.clock.advance(2s);
    finished.dictation.finish();
    settle();
    finished.clock.advance(1500ms);
    finished.insertion.releaseLookup();
    settle();
    auto event = *finished.lastEvent(QStringLiteral("dictation_finished"));
    EXPECT_DOUBLE_EQ(event[QStringLiteral("duration_seconds")].toDouble(), 3.5);
    EXPECT_NEAR(event[QStringLiteral("recording_seconds")].toDouble(), 0.5, 0.1);
    EXPECT_DOUBLE_EQ(event[QStringLiteral("finalization_seconds")].toDouble(), 1.5);

    Rig stopped;
    stopped.start();
    stopped.speak();
    stopped.capture.stop();
    settle();
    event = *stopped.lastEvent(QStringLiteral("dictation_finished"));
    EXPECT_FALSE(event.contains(QStringLiteral("finalization_seconds")));
}

// MARK: cancelling

TEST(DictationCancel, TheFirstReasonWinsAndLiveFieldsStopAtOnce)
{
    Rig rig;
    rig.start();
    rig.speak();
    rig.speak();
    ASSERT_FALSE(rig.dictation.liveTranscript().isEmpty());
    rig.dictation.cancel(Discard::accidental);
    EXPECT_TRUE(rig.dictation.liveTranscript().isEmpty());
    rig.pressEscape();
    rig.dictation.cancel(Discard::cancelled);
    rig.speak();
    EXPECT_TRUE(rig.dictation.liveTranscript().isEmpty());
    settle();

    EXPECT_EQ((*rig.lastEvent(QStringLiteral("dictation_finished")))[QStringLiteral("result")], "accidental");
    EXPECT_TRUE(rig.results.empty());
}

TEST(DictationCancel, EscapeAfterTheTextWasReadyDiscardsIt)
{
    Rig rig;
    rig.insertion.holdLookup = true;
    rig.dictate();
    ASSERT_EQ(rig.dictation.phase(), Phase::finishing) << "the outcome waits for the destination";
    EXPECT_TRUE(rig.dictation.isFindingDestination());
    EXPECT_EQ(rig.dictation.destinationLabel(), "Finding where to type");

    rig.pressEscape();
    settle();
    EXPECT_EQ(rig.dictation.message(), "Cancelled");
    EXPECT_EQ(rig.insertion.stoppedLookups, 1);
    EXPECT_TRUE(rig.results.empty());
    EXPECT_TRUE(rig.insertion.pastes.empty());
    EXPECT_EQ(rig.pasteboard.writeCount(), 0);
}

TEST(DictationCancel, StoppingTheSessionWithoutADiscardEndsAsCancelledNotFailed)
{
    Rig rig;
    enterPhase(rig, Phase::finishing);
    rig.dictation.teardown();
    settle();
    EXPECT_EQ(rig.dictation.phase(), Phase::idle);
    EXPECT_EQ(rig.dictation.message(), "Cancelled");
    EXPECT_EQ(rig.dictation.messageKind(), MessageKind::cancelled);
    EXPECT_EQ((*rig.lastEvent(QStringLiteral("dictation_finished")))[QStringLiteral("result")], "cancelled");

    Rig inserting;
    enterPhase(inserting, Phase::inserting);
    inserting.dictation.teardown();
    settle();
    EXPECT_EQ(inserting.dictation.message(), "Cancelled");
}

// MARK: starting

TEST(DictationStart, ABlockerShowsItsTextAndStartsNothing)
{
    Rig rig;
    rig.dictation.startBlocker = [] { return std::optional<QString>(QStringLiteral("Update in progress")); };
    rig.dictation.start();
    settle();
    EXPECT_EQ(rig.dictation.phase(), Phase::idle);
    EXPECT_EQ(rig.dictation.message(), "Update in progress");
    EXPECT_EQ(rig.dictation.messageKind(), MessageKind::problem);
    EXPECT_TRUE(rig.overlayVisible);
    EXPECT_EQ(rig.audioInput.engineCount(), 0);
    EXPECT_EQ(rig.insertion.lookups, 0);
    EXPECT_TRUE(rig.events.empty());
}

TEST(DictationStart, AMicrophoneThatCannotStartLeavesTheLastSessionsFieldsAlone)
{
    Rig rig;
    rig.dictate();
    const double elapsed = rig.dictation.elapsed();
    ASSERT_GT(elapsed, 0);
    rig.insertion.holdLookup = true;
    rig.audioInput.startFailure = QStringLiteral("device busy");
    rig.dictation.start();
    settle();

    EXPECT_EQ(rig.dictation.phase(), Phase::idle);
    EXPECT_EQ(rig.dictation.messageKind(), MessageKind::problem);
    EXPECT_FALSE(rig.dictation.message().isEmpty());
    EXPECT_EQ(rig.dictation.elapsed(), elapsed);
    EXPECT_EQ(rig.insertion.stoppedLookups, 1);
    EXPECT_EQ(rig.eventCount(QStringLiteral("dictation_start_failed")), 1);
    EXPECT_EQ(rig.eventCount(QStringLiteral("dictation_started")), 1);
    EXPECT_FALSE(rig.input.grabbed(quint32(HotKey::cancel))) << "Escape is not taken";
}

TEST(DictationStart, LiveFieldsFollowTheSessionAndResetAfterwards)
{
    Rig rig;
    rig.insertion.holdPaste = true;
    rig.start();
    EXPECT_EQ(rig.dictation.phase(), Phase::recording);
    EXPECT_TRUE(rig.overlayVisible);
    EXPECT_EQ(rig.dictation.destinationLabel(), "Insert into Editor");
    EXPECT_TRUE(rig.input.grabbed(quint32(HotKey::cancel)));
    rig.speak();
    EXPECT_TRUE(rig.dictation.heardSpeech());
    EXPECT_GT(rig.dictation.level(), 0);
    EXPECT_NEAR(rig.dictation.elapsed(), 0.5, 0.01);
    rig.dictation.finish();
    settle();
    ASSERT_EQ(rig.dictation.phase(), Phase::inserting);
    const double elapsed = rig.dictation.elapsed();
    rig.insertion.pastes.at(0).setWaitingForKeys(true);
    EXPECT_TRUE(rig.dictation.waitingForKeys());
    rig.insertion.releasePaste();
    settle();

    EXPECT_EQ(rig.dictation.phase(), Phase::idle);
    EXPECT_EQ(rig.dictation.elapsed(), elapsed);
    EXPECT_EQ(rig.dictation.level(), 0);
    EXPECT_TRUE(rig.dictation.liveTranscript().isEmpty());
    EXPECT_FALSE(rig.dictation.destination());
    EXPECT_FALSE(rig.dictation.isFindingDestination());
    EXPECT_FALSE(rig.dictation.waitingForKeys());
    EXPECT_EQ(rig.dictation.destinationLabel(), "Copied to the clipboard when you finish");
    EXPECT_FALSE(rig.input.grabbed(quint32(HotKey::cancel)));
    EXPECT_EQ(rig.overlaysMade, 1);
}

TEST(DictationStart, SettersSignalOnlyChanges)
{
    Rig rig;
    int phaseChanges = 0;
    int labelChanges = 0;
    QObject::connect(&rig.dictation, &Dictation::phaseChanged, [&] { ++phaseChanges; });
    QObject::connect(&rig.dictation, &Dictation::destinationLabelChanged, [&] { ++labelChanges; });
    rig.dictate();
    EXPECT_EQ(phaseChanges, 4); // recording, finishing, inserting, idle
    EXPECT_EQ(labelChanges, 4); // finding, found, cleared: destination then finding flag
}

// MARK: the overlay

TEST(DictationOverlay, HidesAfterTheDelayOfItsMessage)
{
    struct Row {
        const char* name;
        std::function<void(Rig&)> play;
        std::chrono::milliseconds delay;
    };
    const Row rows[] = {
        {"success", dictate, 2500ms},
        {"problem", dictateWith([](Rig& rig) { rig.spokenText.clear(); }), 5000ms},
        {"copied", dictateWith([](Rig& rig) { rig.insertion.target.reset(); }), 5000ms},
        {"cancelled",
         [](Rig& rig) {
             rig.start();
             rig.pressEscape();
             settle();
         },
         2500ms},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        row.play(rig);
        ASSERT_TRUE(rig.overlayVisible);
        rig.clock.advance(row.delay - 1ms);
        settle();
        EXPECT_TRUE(rig.overlayVisible);
        rig.clock.advance(1ms);
        settle();
        EXPECT_FALSE(rig.overlayVisible);
    }
}

TEST(DictationOverlay, AnAccidentalPressVanishesAtOnceAndANewSessionKeepsItUp)
{
    Rig rig;
    rig.start();
    rig.dictation.cancel(Discard::accidental);
    settle();
    EXPECT_FALSE(rig.overlayVisible);
    EXPECT_TRUE(rig.dictation.message().isEmpty());

    rig.dictate();
    rig.clock.advance(2s);
    rig.start();
    rig.clock.advance(10s);
    settle();
    EXPECT_TRUE(rig.overlayVisible) << "the earlier hiding was cancelled by the new session";
    EXPECT_EQ(rig.overlaysMade, 1);
}

TEST(DictationOverlay, ShowIfIdleIsIgnoredWhileRecording)
{
    Rig rig;
    rig.start();
    rig.dictation.showIfIdle(QStringLiteral("Voice pack ready"), MessageKind::success);
    EXPECT_TRUE(rig.dictation.message().isEmpty());
}

TEST(DictationOverlay, ARestoreFailureShowsOnlyWhileItsPasteIsTheLastMessage)
{
    const QString failure = QStringLiteral("Your clipboard could not be restored.");
    Rig fresh;
    fresh.dictate();
    fresh.insertion.pastes.at(0).onRestoreFailure(failure);
    EXPECT_EQ(fresh.dictation.message(), failure);
    EXPECT_EQ(fresh.dictation.messageKind(), MessageKind::problem);

    Rig replaced;
    replaced.dictate();
    replaced.dictation.showIfIdle(QStringLiteral("Voice pack ready"), MessageKind::success);
    replaced.insertion.pastes.at(0).onRestoreFailure(failure);
    EXPECT_EQ(replaced.dictation.message(), "Voice pack ready");

    Rig recording;
    recording.dictate();
    recording.start();
    recording.insertion.pastes.at(0).onRestoreFailure(failure);
    EXPECT_TRUE(recording.dictation.message().isEmpty());
}

// MARK: waiting

// Quitting must not sit out the insertion's waits (for held keys, for the target to read the words): they
// end at once, and the quit still waits for a clipboard restoration that is due.
TEST(DictationWaiting, CancelAndWaitStopsAnInsertionsWaitsAndWaitsForTheClipboard)
{
    Rig rig;
    enterPhase(rig, Phase::inserting);
    rig.insertion.restoring = true; // of an earlier paste
    bool idle = false;
    [](Dictation& dictation, bool& idle) -> QCoro::Task<> {
        co_await dictation.cancelAndWait();
        idle = true;
    }(rig.dictation, idle);
    settle();
    EXPECT_EQ(rig.dictation.phase(), Phase::idle);
    EXPECT_EQ(rig.dictation.message(), "Cancelled");
    EXPECT_EQ(rig.dictation.messageKind(), MessageKind::cancelled);
    EXPECT_FALSE(idle);

    rig.insertion.finishRestoring();
    settle();
    EXPECT_TRUE(idle);
    EXPECT_FALSE(rig.dictation.isBusy());
}

TEST(DictationWaiting, CancelAndWaitGivesUpOnAnInsertionThatNeverEnds)
{
    Rig rig;
    rig.insertion.pasteIgnoresStop = true; // a destination that never answers, in a step that is no wait
    enterPhase(rig, Phase::inserting);
    bool idle = false;
    [](Dictation& dictation, bool& idle) -> QCoro::Task<> {
        co_await dictation.cancelAndWait();
        idle = true;
    }(rig.dictation, idle);
    rig.clock.advance(Dictation::quitWaitLimit - 1ms);
    EXPECT_FALSE(idle);
    rig.clock.advance(1ms);
    EXPECT_TRUE(idle);
    EXPECT_EQ(rig.dictation.phase(), Phase::inserting);
}

TEST(DictationWaiting, WaitUntilIdleEndsWithTheSession)
{
    Rig rig;
    enterPhase(rig, Phase::finishing);
    EXPECT_TRUE(rig.dictation.isBusy());
    bool idle = false;
    [](Dictation& dictation, bool& idle) -> QCoro::Task<> {
        co_await dictation.waitUntilIdle();
        idle = true;
    }(rig.dictation, idle);
    settle();
    EXPECT_FALSE(idle);
    while (rig.transcriber.waiting() > 0)
        rig.transcriber.answer(QStringLiteral("hello"));
    settle();
    EXPECT_TRUE(idle);
    EXPECT_EQ(rig.dictation.message(), "Inserted into Editor");
}

} // namespace
} // namespace murvel::test
