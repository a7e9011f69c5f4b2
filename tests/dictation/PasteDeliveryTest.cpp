#include "common/Cancelled.h"
#include "dictation/InsertionError.h"
#include "fakes/FakeDesktop.h"
#include "support/LogCollector.h"

#include <gtest/gtest.h>
#include <variant>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

constexpr qint64 kEditor = FakeDesktop::editor;
constexpr qint64 kBrowser = FakeDesktop::browser;

using Failure = ClipboardSnapshot::Failure;

// How one insertion ended.
struct Outcome {
    bool done = false;
    std::optional<bool> wordsStay;
    std::optional<InsertionError> error;
    std::optional<Failure> failure;
    bool cancelled = false;
};

QCoro::Task<> record(QCoro::Task<bool> task, std::shared_ptr<Outcome> out)
{
    try {
        out->wordsStay = co_await task;
    } catch (const InsertionError& error) {
        out->error = error;
    } catch (const Failure& failure) {
        out->failure = failure;
    } catch (const Cancelled&) {
        out->cancelled = true;
    }
    out->done = true;
}

PasteboardItem textItem(const QString& text)
{
    PasteboardItem item;
    item.setString(text);
    return item;
}

class PasteDelivery : public ::testing::Test, public FakeDesktop {
public:
    PasteDelivery()
    {
        accessibility.focusSequence = {focusOn(field)};
        pasteboard.setItems({previous});
        // The editor takes the words as soon as the keystroke arrives.
        keys.onPaste = [this](qint64 processID) { pasteboard.readBy(processID); };
    }

    InsertionTarget fieldTarget() const { return {kEditor, "Editor", field, false, {}}; }
    InsertionTarget appTarget() const { return {kEditor, "Editor", nullptr, false, {}}; }

    std::shared_ptr<Outcome> start(const InsertionTarget& target, const QString& text = "dictated words")
    {
        auto out = std::make_shared<Outcome>();
        record(insertion.insert(text, target, [this](QString message) { restoreFailures.append(message); },
                                [this](bool waiting) { waitingForKeys = waiting; }, stop.get_token()),
               out);
        return out;
    }

    // Lets the fake clock run in small steps until the insertion has ended.
    void runUntilDone(const Outcome& out, Clock::Duration limit = 30s)
    {
        clock.advance(0ms);
        for (auto ran = Clock::Duration::zero(); !out.done && ran < limit; ran += 10ms)
            clock.advance(10ms);
        ASSERT_TRUE(out.done) << "the insertion did not end";
    }

    std::shared_ptr<Outcome> insert(const InsertionTarget& target)
    {
        auto out = start(target);
        runUntilDone(*out);
        return out;
    }

    bool hasWords(const QString& text = "dictated words") const
    {
        const auto items = pasteboard.items();
        return items.size() == 1 && items[0].data(PasteboardItem::stringType) == text.toUtf8();
    }
    bool hasPrevious() const { return pasteboard.items() == QList<PasteboardItem>{previous}; }

    const PasteboardItem previous = textItem("copied before");
    std::shared_ptr<FakeElement> field = textField(1, kEditor);
    TextInsertion insertion{services()};
    std::stop_source stop;
    QStringList restoreFailures;
    bool waitingForKeys = false;
};

TEST_F(PasteDelivery, FieldModePastesTransientWordsAndPutsThePreviousClipboardBackAfterASecond)
{
    auto out = start(fieldTarget());
    clock.advance(0ms);
    ASSERT_TRUE(out->done);
    EXPECT_EQ(out->wordsStay, false);
    EXPECT_EQ(keys.pastes, std::vector<qint64>{kEditor});
    ASSERT_TRUE(hasWords());
    EXPECT_EQ(pasteboard.items()[0].data(PasteboardItem::transientType), QByteArray());
    EXPECT_TRUE(insertion.isRestoring());

    clock.advance(999ms);
    EXPECT_TRUE(hasWords());
    clock.advance(1ms);
    EXPECT_TRUE(hasPrevious());
    EXPECT_FALSE(insertion.isRestoring());
    EXPECT_TRUE(restoreFailures.isEmpty());
}

TEST_F(PasteDelivery, ApplicationModeLeavesPlainWordsOnTheClipboard)
{
    LogCollector log;
    auto out = insert(appTarget());
    EXPECT_EQ(out->wordsStay, true);
    ASSERT_TRUE(hasWords());
    EXPECT_FALSE(pasteboard.items()[0].data(PasteboardItem::transientType));
    EXPECT_FALSE(insertion.isRestoring());
    EXPECT_EQ(keys.pastes, std::vector<qint64>{kEditor});
    EXPECT_TRUE(log.lines().contains("paste requested for pid=200; delivery is not acknowledged by the receiving app"));
    clock.advance(10s);
    EXPECT_TRUE(hasWords());
}

// Stock xterm pastes only PRIMARY (Shift+Insert); the user's selection and clipboard both stay theirs.
TEST_F(PasteDelivery, TerminalThatPastesPrimaryGetsTheWordsThereAndPrimaryComesBack)
{
    const PasteboardItem selected = textItem("selected before");
    primarySelection.setItems({selected});
    keys.onPaste = [this](qint64 processID) { primarySelection.readBy(processID); };
    InsertionTarget terminal = appTarget();
    terminal.paste = {PasteKeys::Source::primarySelection, "Shift+Insert"};

    auto out = start(terminal);
    clock.advance(0ms);
    ASSERT_TRUE(out->done);
    EXPECT_EQ(out->wordsStay, false);
    EXPECT_EQ(keys.pastes, std::vector<qint64>{kEditor});
    ASSERT_EQ(primarySelection.items().size(), 1);
    EXPECT_EQ(primarySelection.items()[0].data(PasteboardItem::stringType), "dictated words");
    EXPECT_TRUE(hasPrevious()) << "the clipboard is not touched";

    clock.advance(1s);
    EXPECT_EQ(primarySelection.items(), QList<PasteboardItem>{selected});
    EXPECT_FALSE(insertion.isRestoring());
}

// The previous clipboard must not reach an application that has not read the words yet, and a target that
// never reads them has taken nothing. Only the target's reads count: a clipboard manager reads every new
// clipboard at once, and a question about the reads that goes unanswered is no answer.
TEST_F(PasteDelivery, InsertionEndsOnceTheTargetHasReadTheWordsWithinTheLimit)
{
    constexpr qint64 kManager = 300;
    struct Case {
        const char* name;
        bool fieldMode;
        std::optional<Clock::Duration> readAt;  // when the target takes the words
        std::optional<Clock::Duration> copyAt;  // when the user copies something else
        Clock::Duration doneAt;
        std::optional<InsertionError> error;
        std::optional<Clock::Duration> restoredAt;
        std::optional<Clock::Duration> managerReadsAt = {};
        Clock::Duration unknownUntil = {}; // who read the words cannot be told before this
    };
    const InsertionError notTaken(InsertionError::pasteNotTaken);
    for (const Case& c : {Case{"read at once", true, 0ms, {}, 0ms, {}, 1000ms},
                          Case{"read late", true, 2500ms, {}, 2500ms, {}, 2500ms},
                          Case{"never read", true, {}, {}, 5000ms, notTaken, 5000ms},
                          Case{"copied before the second", true, 0ms, 500ms, 0ms, {}, {}},
                          Case{"copied while waiting for the read", true, {}, 3000ms, 3000ms, {}, {}},
                          Case{"application mode, never read", false, {}, {}, 5000ms, notTaken, {}},
                          Case{"read late after a clipboard manager", true, 3000ms, {}, 3000ms, {}, 3000ms, 10ms},
                          Case{"read only by a clipboard manager", true, {}, {}, 5000ms, notTaken, 5000ms, 10ms},
                          Case{"read while the reads cannot be told", true, 1000ms, {}, 2000ms, {}, 2000ms, {}, 2000ms},
                          Case{"the reads never told", true, 0ms, {}, 5000ms, notTaken, 5000ms, {}, 6s}}) {
        pasteboard.setItems({previous});
        keys.onPaste = nullptr;
        pasteboard.servedUnknown = c.unknownUntil > 0ms;
        auto out = start(c.fieldMode ? fieldTarget() : appTarget());
        const auto pasted = clock.now();
        std::optional<Clock::Duration> doneAt, restoredAt;
        for (auto t = Clock::Duration::zero(); t <= 6s; t += 10ms) {
            if (c.readAt == t)
                pasteboard.readBy(kEditor);
            if (c.managerReadsAt == t)
                pasteboard.readBy(kManager);
            if (c.copyAt == t)
                pasteboard.setItems({textItem("copied later")});
            if (c.unknownUntil == t)
                pasteboard.servedUnknown = false;
            clock.advance(0ms);
            if (!doneAt && out->done)
                doneAt = clock.now() - pasted;
            if (!restoredAt && hasPrevious())
                restoredAt = clock.now() - pasted;
            clock.advance(10ms);
        }
        ASSERT_TRUE(doneAt) << c.name;
        EXPECT_GE(*doneAt, c.doneAt) << c.name;
        EXPECT_LE(*doneAt, c.doneAt + 60ms) << c.name;
        EXPECT_EQ(out->error, c.error) << c.name;
        EXPECT_FALSE(insertion.isRestoring()) << c.name;
        if (c.restoredAt) {
            ASSERT_TRUE(restoredAt) << c.name;
            EXPECT_GE(*restoredAt, *c.restoredAt) << c.name;
            EXPECT_LE(*restoredAt, *c.restoredAt + 60ms) << c.name;
        } else if (c.copyAt) {
            EXPECT_EQ(pasteboard.items(), QList<PasteboardItem>{textItem("copied later")}) << c.name;
        } else {
            EXPECT_TRUE(hasWords()) << c.name << ": the words stay on the clipboard";
        }
    }
}

TEST_F(PasteDelivery, StoppedWhileWaitingForTheReadPutsThePreviousClipboardBack)
{
    keys.onPaste = nullptr;
    auto out = start(fieldTarget());
    clock.advance(500ms);
    ASSERT_FALSE(out->done);
    stop.request_stop();
    clock.advance(0ms);
    ASSERT_TRUE(out->done);
    EXPECT_TRUE(out->cancelled);
    EXPECT_TRUE(hasPrevious());
}

TEST_F(PasteDelivery, FailedRestorationIsReportedOnce)
{
    auto out = start(fieldTarget());
    ASSERT_EQ(out->wordsStay, false);
    pasteboard.failsWrites = true;
    clock.advance(10s);
    EXPECT_EQ(restoreFailures, QStringList{Failure(Failure::restore).errorDescription()});
    EXPECT_FALSE(insertion.isRestoring());
}

TEST_F(PasteDelivery, NextInsertionWaitsForThePendingRestoration)
{
    auto first = start(fieldTarget());
    ASSERT_EQ(first->wordsStay, false);
    auto second = start(fieldTarget(), "second words");
    clock.advance(999ms);
    EXPECT_FALSE(second->done);
    EXPECT_EQ(keys.pastes.size(), 1u);
    EXPECT_EQ(pasteboard.writeCount(), 1);
    clock.advance(1ms);
    ASSERT_TRUE(second->done);
    EXPECT_EQ(second->wordsStay, false);
    EXPECT_EQ(keys.pastes.size(), 2u);
    EXPECT_TRUE(hasWords("second words"));
    EXPECT_EQ(pasteboard.writeCount(), 3) << "words, restoration, second words";
    EXPECT_TRUE(insertion.isRestoring());
    clock.advance(1s);
    EXPECT_TRUE(hasPrevious()) << "the second snapshot was taken after the first restoration";
    EXPECT_FALSE(insertion.isRestoring());
}

TEST_F(PasteDelivery, HeldModifiersDelayThePasteButControlNeverDoes)
{
    struct Case {
        const char* name;
        quint64 held;
        std::optional<Clock::Duration> releasedAfter;
        bool waits;
        std::optional<InsertionError::Case> error;
    };
    for (const Case& c :
         {Case{"control alone", ModifierFlag::leftControl, {}, false, {}},
          Case{"right alt released", ModifierFlag::rightOption, 300ms, true, {}},
          Case{"super released", ModifierFlag::leftCommand, 1s, true, {}},
          Case{"control and shift released", ModifierFlag::leftControl | ModifierFlag::leftShift, 200ms, true, {}},
          Case{"shift held for good", ModifierFlag::rightShift, {}, true, InsertionError::keysHeld}}) {
        pasteboard.setItems({previous});
        waitingForKeys = false;
        keys.pastes.clear();
        input.setModifiers(c.held, 0);
        const auto begin = clock.now();
        auto out = start(appTarget());
        if (c.releasedAfter) {
            clock.advance(*c.releasedAfter);
            EXPECT_FALSE(out->done) << c.name;
            input.setModifiers(0, 0);
            clock.advance(50ms);
        } else {
            runUntilDone(*out);
        }
        ASSERT_TRUE(out->done) << c.name;
        EXPECT_EQ(waitingForKeys, c.waits) << c.name;
        if (c.error) {
            EXPECT_EQ(out->error, InsertionError(*c.error)) << c.name;
            EXPECT_EQ(clock.now() - begin, 10s) << c.name << ": the wait lasts ten seconds";
            EXPECT_TRUE(keys.pastes.empty()) << c.name;
            EXPECT_TRUE(hasPrevious()) << c.name;
        } else {
            EXPECT_EQ(out->wordsStay, true) << c.name;
            EXPECT_EQ(keys.pastes.size(), 1u) << c.name;
        }
        input.setModifiers(0, 0);
    }
}

// On a busy machine each reading of the keys takes a while; the wait still ends 10 s after it began.
TEST_F(PasteDelivery, KeysHeldForGoodFailAfterTenSecondsHoweverSlowlyTheyAreRead)
{
    input.setModifiers(ModifierFlag::rightOption, 0);
    input.onModifiersRead = [this] { clock.advance(25ms); };
    const auto begin = clock.now();
    auto out = start(appTarget());
    runUntilDone(*out);
    EXPECT_EQ(out->error, InsertionError(InsertionError::keysHeld));
    EXPECT_LE(clock.now() - begin, 10s + 100ms);
    EXPECT_TRUE(keys.pastes.empty());
}

TEST_F(PasteDelivery, ModifierPressedAgainBeforeTheWriteStopsTheInsertion)
{
    // The field check reads the focus; the user presses Shift while it does.
    accessibility.gate = std::make_shared<AsyncEvent>();
    auto out = start(fieldTarget());
    input.setModifiers(ModifierFlag::leftShift, 0);
    accessibility.gate->set();
    runUntilDone(*out);
    EXPECT_EQ(out->error, InsertionError(InsertionError::keysHeld));
    EXPECT_TRUE(hasPrevious());
    EXPECT_TRUE(keys.pastes.empty());
}

TEST_F(PasteDelivery, StoppingDuringAWaitCancelsWithoutTouchingTheClipboard)
{
    input.setModifiers(ModifierFlag::leftShift, 0);
    auto out = start(fieldTarget());
    clock.advance(100ms);
    stop.request_stop();
    clock.advance(50ms);
    ASSERT_TRUE(out->done);
    EXPECT_TRUE(out->cancelled);
    EXPECT_TRUE(hasPrevious());
}

TEST_F(PasteDelivery, ReturningToTheField)
{
    const auto browserField = textField(7, kBrowser);
    const auto otherEditorField = textField(8, kEditor);
    struct Case {
        const char* name;
        std::deque<AXReply<AccessibleElement>> focus;
        bool quit;
        std::optional<InsertionError> error;
        bool activates;
        Clock::Duration takes;
    };
    for (const Case& c : {
             Case{"already there", {focusOn(field)}, false, {}, false, 0ms},
             Case{"already there, too busy to tell at first", {focusFailure(ax::cannotComplete), focusOn(field)}, false, {}, false, 0ms},
             Case{"back after switching", {focusOn(browserField), focusOn(browserField), focusOn(field)}, false, {}, true, 100ms},
             Case{"application quit", {focusOn(browserField)}, true, InsertionError(InsertionError::appQuit, "Editor"), false, 0ms},
             Case{"never comes back", {focusOn(browserField)}, false, InsertionError(InsertionError::cannotReturn, "Editor"), true, 1500ms},
             Case{"other field, refocused", {focusOn(otherEditorField), focusOn(otherEditorField), focusOn(otherEditorField), focusOn(field)}, false, {}, false, 100ms},
             Case{"other field, not refocused in time", {focusOn(otherEditorField)}, false, InsertionError(InsertionError::fieldLost), false, 1000ms},
         }) {
        LogCollector log;
        pasteboard.setItems({previous});
        workspace.activated.clear();
        accessibility.raised.clear();
        accessibility.focusSequence = c.focus;
        if (c.quit)
            workspace.running.remove(kEditor);
        const auto begin = clock.now();
        auto out = start(fieldTarget());
        runUntilDone(*out);
        EXPECT_EQ(out->error, c.error) << c.name;
        EXPECT_EQ(!workspace.activated.empty(), c.activates) << c.name;
        EXPECT_EQ(!accessibility.raised.empty(), c.activates) << c.name;
        EXPECT_EQ(log.lines().contains("returning to Editor"), c.activates) << c.name;
        if (c.error) {
            EXPECT_EQ(clock.now() - begin, c.takes) << c.name;
            EXPECT_TRUE(hasPrevious()) << c.name << ": nothing written";
        } else {
            EXPECT_EQ(out->wordsStay, false) << c.name;
        }
        workspace.launch(kEditor, "Editor");
        clock.advance(6s); // any restoration runs
    }
    EXPECT_EQ(InsertionError(InsertionError::appQuit, "Editor").errorDescription(), "Editor has quit.");
}

TEST_F(PasteDelivery, FieldThatCannotBeFocusedIsLostAtOnce)
{
    auto failing = std::make_shared<FakeElement>(1, kEditor, "AXTextField");
    failing->focusStatus = ax::cannotComplete;
    accessibility.focusSequence = {focusOn(textField(8, kEditor))};
    auto out = insert({kEditor, "Editor", failing, false, {}});
    EXPECT_EQ(out->error, InsertionError(InsertionError::fieldLost));
    EXPECT_EQ(accessibility.focusRequests, std::vector<int>{1});
    EXPECT_TRUE(hasPrevious());
}

TEST_F(PasteDelivery, ClipboardChangesDuringPreparationAreRetriedOnce)
{
    struct Case {
        const char* name;
        int changingReads; // reads during which another application writes
        bool failsItemList;
        std::optional<bool> wordsStay;
        QStringList logged;
    };
    for (const Case& c : {Case{"changes once", 1, false, false, {"clipboard changed during preparation, attempt=1"}},
                          Case{"changes twice", 2, false, true,
                               {"clipboard changed during preparation, attempt=1",
                                "clipboard changed during preparation, attempt=2",
                                "clipboard not kept (changed); the words stay on it"}},
                          Case{"cannot be read", 0, true, true, {"clipboard not kept (preserve); the words stay on it"}}}) {
        LogCollector log;
        pasteboard.setItems({previous});
        pasteboard.failsItemList = c.failsItemList;
        int reads = 0;
        pasteboard.duringRead = [&] {
            if (++reads <= c.changingReads)
                pasteboard.setItems({previous});
        };
        const auto begin = clock.now();
        auto out = start(fieldTarget());
        runUntilDone(*out);
        EXPECT_EQ(out->wordsStay, c.wordsStay) << c.name;
        EXPECT_EQ(reads, c.changingReads == 0 ? 1 : std::min(c.changingReads + 1, 2)) << c.name;
        EXPECT_EQ(clock.now() - begin, c.changingReads > 0 ? 50ms : 0ms) << c.name;
        for (const QString& line : c.logged)
            EXPECT_TRUE(log.lines().contains(line)) << c.name << ": " << line.toStdString();
        ASSERT_TRUE(hasWords()) << c.name;
        EXPECT_EQ(pasteboard.items()[0].data(PasteboardItem::transientType).has_value(), !*c.wordsStay) << c.name;
        pasteboard.duringRead = nullptr;
        pasteboard.failsItemList = false;
        clock.advance(6s);
    }
}

TEST_F(PasteDelivery, FinalCheckKeepsTheClipboardUntouched)
{
    struct Case {
        const char* name;
        bool fieldMode;
        std::function<void(PasteDelivery&)> arrange;
        std::optional<InsertionError> error;
    };
    const auto secure = textField(1, kEditor, {ax::success, "AXSecureTextField"});
    for (const Case& c : {
             Case{"field became a password field", true,
                  [&](PasteDelivery& t) { t.accessibility.focusSequence = {focusOn(secure)}; },
                  InsertionError(InsertionError::passwordField)},
             Case{"subrole unsupported", true,
                  [&](PasteDelivery& t) {
                      t.accessibility.focusSequence = {focusOn(textField(1, kEditor, {ax::attributeUnsupported, {}}))};
                  },
                  {}},
             Case{"subrole cannot be read", true,
                  [&](PasteDelivery& t) {
                      t.accessibility.focusSequence = {focusOn(textField(1, kEditor, {ax::cannotComplete, {}}))};
                  },
                  InsertionError(InsertionError::fieldLost)},
             Case{"field mode secure input", true, [](PasteDelivery& t) { t.workspace.secureInput = true; },
                  InsertionError(InsertionError::secureInput)},
             Case{"field mode, not trusted", true, [](PasteDelivery& t) { t.accessibility.trusted = false; },
                  InsertionError(InsertionError::notPermitted)},
             Case{"application secure input", false, [](PasteDelivery& t) { t.workspace.secureInput = true; },
                  InsertionError(InsertionError::secureInput)},
             Case{"application password focus", false,
                  [&](PasteDelivery& t) { t.accessibility.applicationFocus.insert(kEditor, focusOn(secure)); },
                  InsertionError(InsertionError::passwordField)},
             Case{"application, not trusted", false, [](PasteDelivery& t) { t.accessibility.trusted = false; },
                  InsertionError(InsertionError::notPermitted)},
             Case{"application left the front at the check", false,
                  [](PasteDelivery& t) { t.workspace.frontmost = {kEditor, kBrowser}; },
                  InsertionError(InsertionError::notInFront, "Editor")},
             Case{"application not in front at all", false, [](PasteDelivery& t) { t.workspace.frontmost = {kBrowser}; },
                  InsertionError(InsertionError::notInFront, "Editor")},
             Case{"keystrokes cannot be sent", true, [](PasteDelivery& t) { t.keys.canPost = false; },
                  InsertionError(InsertionError::pasteUnavailable)},
             Case{"field became read-only", true,
                  [&](PasteDelivery& t) {
                      auto readOnly = textField(1, kEditor);
                      readOnly->editable = {ax::success, false};
                      t.accessibility.focusSequence = {focusOn(readOnly)};
                  },
                  InsertionError(InsertionError::notEditable)},
         }) {
        pasteboard.setItems({previous});
        accessibility = {};
        accessibility.focusSequence = {focusOn(field)};
        workspace.secureInput = false;
        workspace.frontmost = {kEditor};
        keys.canPost = true;
        c.arrange(*this);
        const int writes = pasteboard.writeCount();
        auto out = insert(c.fieldMode ? fieldTarget() : appTarget());
        EXPECT_EQ(out->error, c.error) << c.name;
        if (c.error) {
            EXPECT_EQ(pasteboard.writeCount(), writes) << c.name;
            EXPECT_TRUE(keys.pastes.empty()) << c.name;
        } else {
            EXPECT_TRUE(out->wordsStay.has_value()) << c.name;
        }
        keys.pastes.clear();
        clock.advance(6s);
    }
}

TEST_F(PasteDelivery, FieldCheckRereadsAFocusInTransit)
{
    accessibility.focusSequence = {focusOn(field), focusOn(field), focusFailure(ax::noValue), focusFailure(ax::noValue),
                                   focusOn(field)};
    const auto begin = clock.now();
    auto out = insert(fieldTarget());
    EXPECT_EQ(out->wordsStay, false);
    EXPECT_EQ(clock.now() - begin, 240ms);

    LogCollector log;
    accessibility.focusSequence = {focusOn(field), focusOn(field), focusFailure(ax::cannotComplete)};
    clock.advance(6s);
    out = insert(fieldTarget());
    EXPECT_EQ(out->error, InsertionError(InsertionError::fieldLost));
    EXPECT_TRUE(log.lines().contains("field check failed: the original field is not focused, status=-25204"));
}

// The last check is the key sender's, made at the keystroke itself; what it refuses was never pasted.
TEST_F(PasteDelivery, RefusedKeystrokeIsAFailureAndNeverLeavesTheWordsBehindInPrivate)
{
    struct Case {
        const char* name;
        PasteResult refusal;
        bool fieldMode;
        InsertionError error;
        bool wordsStay; // else the previous clipboard is back, or for a grab without snapshot nothing is on it
    };
    for (const Case& c : {
             Case{"focus elsewhere, field", PasteResult::notSent, true, InsertionError(InsertionError::fieldLost), false},
             Case{"focus elsewhere, application", PasteResult::notSent, false,
                  InsertionError(InsertionError::notInFront, "Editor"), true},
             Case{"keyboard grabbed, field", PasteResult::keyboardGrabbed, true,
                  InsertionError(InsertionError::secureInput), false},
             Case{"keyboard grabbed, application", PasteResult::keyboardGrabbed, false,
                  InsertionError(InsertionError::secureInput), false},
             Case{"keys held, field", PasteResult::keysHeld, true, InsertionError(InsertionError::keysHeld), false},
             Case{"keys held, application", PasteResult::keysHeld, false, InsertionError(InsertionError::keysHeld), true},
         }) {
        pasteboard.setItems({previous});
        keys.result = c.refusal;
        auto out = insert(c.fieldMode ? fieldTarget() : appTarget());
        EXPECT_EQ(out->error, c.error) << c.name;
        EXPECT_FALSE(insertion.isRestoring()) << c.name;
        if (c.wordsStay)
            EXPECT_TRUE(hasWords()) << c.name;
        else if (c.fieldMode)
            EXPECT_TRUE(hasPrevious()) << c.name << ": nothing was pasted, so the clipboard is back at once";
        else
            EXPECT_TRUE(pasteboard.items().isEmpty()) << c.name;
    }
}

TEST_F(PasteDelivery, FailedWriteLeavesThePreviousClipboard)
{
    pasteboard.failsWrites = true;
    for (const auto& target : {fieldTarget(), appTarget()}) {
        auto out = insert(target);
        EXPECT_EQ(out->failure, Failure(Failure::write));
        EXPECT_TRUE(hasPrevious());
        EXPECT_TRUE(keys.pastes.empty());
    }
}

// A write whose confirmation came too late may still land: the previous clipboard is written after it, and the
// words are never pasted.
TEST_F(PasteDelivery, UnconfirmedWriteOfTheWordsPutsThePreviousClipboardBack)
{
    struct Case {
        const char* name;
        bool fieldMode;
        int unconfirmedWrites;
        Failure failure;
        bool previousBack; // here every unconfirmed write lands in the end
    };
    for (const Case& c : {
             Case{"field, previous clipboard put back", true, 1, Failure(Failure::write), true},
             Case{"field, putting it back unconfirmed too", true, 2, Failure(Failure::restore), true},
             Case{"application, no snapshot", false, 1, Failure(Failure::write), false},
         }) {
        pasteboard.setItems({previous});
        pasteboard.unconfirmedWrites = c.unconfirmedWrites;
        auto out = insert(c.fieldMode ? fieldTarget() : appTarget());
        EXPECT_EQ(out->failure, c.failure) << c.name;
        EXPECT_TRUE(keys.pastes.empty()) << c.name;
        EXPECT_FALSE(insertion.isRestoring()) << c.name;
        EXPECT_EQ(hasPrevious(), c.previousBack) << c.name;
    }
}

// At the restore, an unanswered question is never read as "nothing changed" nor as "someone wrote": the
// restore is decided from whether the words are still ours, and the user hears when that cannot be learnt.
TEST_F(PasteDelivery, RestoreDecidesFromWhatIsCertainWhenTheCountIsUnknown)
{
    struct Case {
        const char* name;
        bool anotherCopy;      // another application wrote within the second
        bool ownershipUnknown; // nor can it be learnt whether the words are still ours
        bool previousBack;
        bool told;
    };
    const PasteboardItem other = textItem("copied meanwhile");
    for (const Case& c : {
             Case{"the words still ours", false, false, true, false},
             Case{"another copy since", true, false, false, false},
             Case{"nothing can be learnt", false, true, false, true},
         }) {
        pasteboard.setItems({previous});
        pasteboard.countsUnknown = false;
        pasteboard.ownershipUnknown = false;
        restoreFailures.clear();
        auto out = start(fieldTarget());
        clock.advance(0ms);
        ASSERT_EQ(out->wordsStay, false) << c.name;
        if (c.anotherCopy)
            pasteboard.setItems({other});
        pasteboard.countsUnknown = true;
        pasteboard.ownershipUnknown = c.ownershipUnknown;
        clock.advance(1s);
        EXPECT_FALSE(insertion.isRestoring()) << c.name;
        EXPECT_EQ(hasPrevious(), c.previousBack) << c.name;
        if (c.anotherCopy)
            EXPECT_EQ(pasteboard.items(), QList<PasteboardItem>{other}) << c.name;
        EXPECT_EQ(restoreFailures.size(), c.told ? 1 : 0) << c.name;
    }
}

TEST(InsertionError, TextsNameTheApplication)
{
    EXPECT_EQ(InsertionError(InsertionError::notInFront, "Editor").errorDescription(), "Editor is no longer in front.");
    EXPECT_EQ(InsertionError(InsertionError::cannotReturn, "Editor").errorDescription(), "Couldn’t return to Editor.");
    EXPECT_STREQ(InsertionError(InsertionError::keysHeld).what(), "keysHeld");
}

} // namespace
} // namespace murvel::test
