#include "platform/atspi/FocusTracker.h"

#include "fakes/FakeClock.h"

#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace murvel::test {
namespace {

constexpr FocusStates shown{false, true, false};
constexpr FocusStates hidden{};
constexpr FocusStates focused{true, true, false};
constexpr FocusStates activeWindow{false, true, true};
constexpr FocusStates managing{false, true, false, true};
constexpr FocusStates focusedManaging{true, true, false, true};
// GTK 4 says SHOWING of its windows only.
constexpr FocusStates visible{.visible = true};
constexpr FocusStates focusedVisible{.focused = true, .visible = true};

// An accessibility tree of numbered objects that counts the questions asked of it; each question for states
// takes `answerTime` on `clock`.
struct FakeTree {
    using Node = int;
    struct Object {
        FocusStates states;
        std::vector<int> children;
        std::optional<int> parent;
    };

    FakeTree() { objects.push_back({}); } // 0: the application
    int add(int parent, FocusStates states)
    {
        objects.push_back({states, {}, parent});
        objects[parent].children.push_back(int(objects.size()) - 1);
        return int(objects.size()) - 1;
    }
    // A chain of `length` objects below `parent`; answers the last one.
    int chain(int parent, int length, FocusStates states = shown)
    {
        for (int i = 0; i < length; ++i)
            parent = add(parent, states);
        return parent;
    }

    int childCount(int node)
    {
        ++questions;
        return int(objects[node].children.size());
    }
    std::optional<int> child(int node, int index)
    {
        ++questions;
        return objects[node].children[index];
    }
    std::optional<int> parent(int node)
    {
        ++questions;
        if (auto events = std::exchange(onParent, nullptr))
            events();
        return objects[node].parent;
    }
    FocusStates states(int node)
    {
        ++questions;
        clock.advance(answerTime);
        return objects[node].states;
    }
    std::optional<bool> confirmsFocus(int node)
    {
        ++questions;
        if (busy)
            return std::nullopt;
        return objects[node].states.focused;
    }
    void awaitEvents()
    {
        if (onAwait)
            onAwait();
    }
    std::optional<std::optional<int>> application(qint64 processID)
    {
        ++walks;
        if (busLate)
            return std::nullopt;
        return processID == onBus ? std::optional<int>(0) : std::nullopt;
    }
    // As the applications' search does it: every object below `node` in document order, until one matches.
    std::optional<std::optional<int>> firstFocusedOrManaging(int node)
    {
        if (!offersSearch)
            return std::nullopt;
        ++questions;
        return firstMatch(node);
    }
    std::optional<int> firstMatch(int node)
    {
        for (const int child : objects[node].children) {
            ++listed;
            if (objects[child].states.focused || objects[child].states.managesDescendants)
                return child;
            if (const auto below = firstMatch(child))
                return below;
        }
        return std::nullopt;
    }
    // A spreadsheet's table with its cursor cell, the first of `cells`.
    int sheet(int parent, FocusStates states, int cells)
    {
        const int table = add(parent, states);
        add(table, focused);
        for (int i = 1; i < cells; ++i)
            add(table, shown);
        return table;
    }

    // A word processor's document, which manages its paragraphs: it holds only those on screen. The panes around
    // it keep a FOCUSED state from before the paragraph took the focus. Answers the paragraph.
    int page(int window)
    {
        const int panel = add(add(window, focused), focused);
        const int document = add(add(panel, shown), managing);
        add(document, shown);
        const int paragraph = add(document, focused);
        add(document, shown);
        return paragraph;
    }

    std::vector<Object> objects;
    qint64 onBus = 42;
    bool busLate = false;
    bool offersSearch = false;
    bool busy = false;
    std::function<void()> onAwait; // the events that were on their way
    std::function<void()> onParent; // events handed over during the next question for a parent, once
    int questions = 0;
    int walks = 0;
    int listed = 0; // objects the application went through for its search
    FakeClock clock;
    Clock::Duration answerTime{};
};

std::optional<int> searchFocus(FakeTree& tree)
{
    return FocusSearch<FakeTree>(tree, tree.clock).inApplication(0).focused;
}

TEST(FocusSearch, AnswersTheDeepestFocusedObjectOnScreen)
{
    FakeTree tree;
    const int window = tree.add(0, activeWindow);
    const int editor = tree.add(tree.chain(window, 2), focused);
    EXPECT_EQ(searchFocus(tree), editor);

    // Qt marks a widget whose focus proxy has the focus as focused too, ahead of the real focus.
    FakeTree qt;
    const int qtWindow = qt.add(0, activeWindow);
    const int container = qt.add(qtWindow, focused);
    qt.add(container, shown);
    const int inner = qt.add(qt.chain(container, 3), focused);
    EXPECT_EQ(searchFocus(qt), inner);

    FakeTree alone;
    const int lone = alone.add(alone.add(0, activeWindow), focused);
    alone.add(lone, shown);
    EXPECT_EQ(searchFocus(alone), lone) << "a focused object with nothing focused below it is the focus";
}

TEST(FocusSearch, IgnoresWhatIsNotOnScreenAndFallsBackToTheActiveWindow)
{
    FakeTree tree;
    tree.add(0, shown);
    const int window = tree.add(0, activeWindow);
    tree.add(tree.add(window, hidden), focused);
    const auto result = FocusSearch<FakeTree>(tree, tree.clock).inApplication(0);
    EXPECT_FALSE(result.focused);
    EXPECT_EQ(result.activeWindow, window);
}

TEST(FocusSearch, StaysWithinItsBounds)
{
    FakeTree deep;
    deep.add(deep.chain(deep.add(0, activeWindow), FocusSearch<FakeTree>::maxDepth + 1), focused);
    EXPECT_FALSE(searchFocus(deep));

    FakeTree wide;
    const int window = wide.add(0, activeWindow);
    for (int i = 0; i < FocusSearch<FakeTree>::maxVisited; ++i)
        wide.add(window, shown);
    wide.add(window, focused);
    FocusSearch<FakeTree> search(wide, wide.clock);
    EXPECT_FALSE(search.inApplication(0).focused);
    EXPECT_EQ(search.visited(), FocusSearch<FakeTree>::maxVisited);
}

TEST(FocusSearch, LooksThroughWhatIsVisibleWhenNothingOnScreenHasTheFocus)
{
    // GNOME Text Editor: its editor sits below thirteen panels that are VISIBLE, none SHOWING, beside the
    // stack page that is not shown.
    FakeTree gtk4;
    const int window = gtk4.add(0, activeWindow);
    const int pages = gtk4.chain(window, 2, visible);
    gtk4.chain(pages, 3, visible);
    const int editor = gtk4.add(gtk4.chain(pages, 13, visible), focusedVisible);
    gtk4.add(editor, visible);
    FocusSearch<FakeTree> search(gtk4, gtk4.clock);
    const auto result = search.inApplication(0);
    EXPECT_EQ(result.focused, editor);
    EXPECT_EQ(result.activeWindow, window);
    EXPECT_TRUE(result.complete);

    // What is on screen comes first: a focus left behind in what is only visible does not hide it.
    FakeTree stale;
    const int staleWindow = stale.add(0, activeWindow);
    stale.add(stale.add(staleWindow, visible), focusedVisible);
    const int field = stale.add(stale.chain(staleWindow, 2), focused);
    EXPECT_EQ(searchFocus(stale), field);

    // What is neither is never entered.
    FakeTree hiddenPage;
    hiddenPage.add(hiddenPage.add(hiddenPage.add(0, activeWindow), hidden), focusedVisible);
    EXPECT_FALSE(searchFocus(hiddenPage));
}

// A walk that runs out of time says nothing, like one with an unanswered question: the application is asked
// again, and the thread is free for the questions behind it.
TEST(FocusSearch, EndsAtItsTimeBoundWithoutAnAnswer)
{
    constexpr Clock::Duration bound = FocusSearch<FakeTree>::maxDuration;
    constexpr int objects = 600;
    struct Case {
        const char* application;
        Clock::Duration answerTime;
        bool complete;
    };
    const Case cases[] = {
        {"answers at once", {}, true},
        {"busy, within the bound", bound / (objects + 10), true},
        {"slower than the bound allows", bound / (objects / 2), false},
        {"hung: each answer takes the messaging time-out", std::chrono::milliseconds(250), false},
    };
    for (const Case& c : cases) {
        FakeTree tree;
        tree.answerTime = c.answerTime;
        const int window = tree.add(0, activeWindow);
        for (int i = 0; i < objects; ++i)
            tree.add(window, shown);
        const int field = tree.add(window, focused);
        const auto started = tree.clock.now();
        const auto result = FocusSearch<FakeTree>(tree, tree.clock).inApplication(0);
        EXPECT_EQ(result.complete, c.complete) << c.application;
        EXPECT_EQ(result.focused, c.complete ? std::optional<int>(field) : std::nullopt) << c.application;
        EXPECT_LE(tree.clock.now() - started, bound + c.answerTime) << c.application;
    }

    // The tracker takes it as no answer and remembers nothing of it.
    FakeTree slow;
    slow.answerTime = std::chrono::milliseconds(250);
    const int slowWindow = slow.add(0, activeWindow);
    for (int i = 0; i < objects; ++i)
        slow.add(slowWindow, shown);
    const int field = slow.add(slowWindow, focused);
    FocusTracker<FakeTree> tracker(slow.clock);
    const auto unknown = tracker.focusOf(42, slow);
    EXPECT_FALSE(unknown.answered);
    EXPECT_FALSE(unknown.focused);
    slow.answerTime = {};
    EXPECT_EQ(tracker.focusOf(42, slow).focused, field);
}

TEST(FocusSearch, EntersAContainerThatManagesItsDescendantsOnlyWhenItHoldsFew)
{
    constexpr int cells = 3 * FocusSearch<FakeTree>::maxVisited;
    // The focused table stands for its cursor cell.
    FakeTree calc;
    const int table = calc.sheet(calc.add(calc.chain(calc.add(0, activeWindow), 3), shown), focusedManaging, cells);
    FocusSearch<FakeTree> search(calc, calc.clock);
    EXPECT_EQ(search.inApplication(0).focused, table);
    EXPECT_LT(search.visited(), 20);

    // One without the focus is passed over.
    FakeTree list;
    const int window = list.add(0, activeWindow);
    list.sheet(window, managing, cells);
    const int field = list.add(window, focused);
    FocusSearch<FakeTree> past(list, list.clock);
    EXPECT_EQ(past.inApplication(0).focused, field);
    EXPECT_LT(past.visited(), 20);

    FakeTree writer;
    const int paragraph = writer.page(writer.add(0, activeWindow));
    EXPECT_EQ(searchFocus(writer), paragraph);
}

class FocusTrackerTest : public ::testing::Test {
protected:
    FocusTrackerTest()
    {
        window = tree.add(0, activeWindow);
        for (int i = 0; i < 200; ++i)
            tree.add(window, shown); // a large document: what made every walk slow
        container = tree.add(window, focused);
        field = tree.add(container, focused);
        other = tree.add(window, shown);
    }

    std::optional<int> focusOf(qint64 processID = 42)
    {
        tree.questions = 0;
        return tracker.focusOf(processID, tree).focused;
    }

    void moveFocusTo(int node)
    {
        for (auto& object : tree.objects)
            object.states.focused = false;
        tree.objects[node].states.focused = true;
    }

    FakeTree tree;
    FocusTracker<FakeTree> tracker{tree.clock};
    int window = 0, container = 0, field = 0, other = 0;
};

TEST_F(FocusTrackerTest, WalksOnlyWhileNoEventHasNamedTheFocusThenRemembersIt)
{
    EXPECT_EQ(focusOf(), field);
    EXPECT_EQ(tree.walks, 1);
    EXPECT_GT(tree.questions, 200);

    EXPECT_EQ(focusOf(), field);
    EXPECT_EQ(tree.walks, 1) << "the walk's answer is remembered";
    EXPECT_EQ(tree.questions, 1);
}

TEST_F(FocusTrackerTest, AsksTheApplicationsSearchInsteadOfWalkingWhereTheApplicationCan)
{
    tree.offersSearch = true;
    EXPECT_EQ(focusOf(), field) << "the deepest of the focused objects";
    EXPECT_LT(tree.questions, 10);
    EXPECT_EQ(tree.walks, 1) << "only the application's root was looked up";

    // With nothing focused inside, the walk still finds the active window.
    FocusTracker<FakeTree> fresh(tree.clock);
    moveFocusTo(window);
    tree.objects[window].states.focused = false;
    const auto focus = fresh.focusOf(42, tree);
    EXPECT_FALSE(focus.focused);
    EXPECT_EQ(focus.activeWindow, window);
}

TEST_F(FocusTrackerTest, TheSearchStopsAtAContainerThatManagesItsDescendants)
{
    constexpr int cells = 10000;
    tree.offersSearch = true;
    moveFocusTo(window);
    tree.objects[window].states.focused = false;
    const int table = tree.sheet(tree.add(window, shown), focusedManaging, cells);
    EXPECT_EQ(focusOf(), table) << "the focused table stands for its cursor cell";
    EXPECT_LT(tree.listed, 1000);
    EXPECT_LT(tree.questions, 10);

    // Ahead of the focus, one without the focus ends the search: the walk passes it over.
    FakeTree calc;
    calc.offersSearch = true;
    const int sheetWindow = calc.add(0, activeWindow);
    calc.sheet(sheetWindow, managing, cells);
    const int nameBox = calc.add(sheetWindow, focused);
    FocusTracker<FakeTree> fresh(calc.clock);
    EXPECT_EQ(fresh.focusOf(42, calc).focused, nameBox);
    EXPECT_LT(calc.listed, 1000);
    EXPECT_LT(calc.questions, 100);

    // One that holds few is searched, without a walk.
    FakeTree writer;
    writer.offersSearch = true;
    const int paragraph = writer.page(writer.add(0, activeWindow));
    FocusTracker<FakeTree> another(writer.clock);
    const auto focus = another.focusOf(42, writer);
    EXPECT_EQ(focus.focused, paragraph);
    EXPECT_FALSE(focus.walked);

    // Nothing focused inside: the focus is further on, where the walk finds it.
    FakeTree sidebar;
    sidebar.offersSearch = true;
    const int sidebarWindow = sidebar.add(0, activeWindow);
    sidebar.add(sidebar.add(sidebarWindow, managing), shown);
    const int entry = sidebar.add(sidebarWindow, focused);
    FocusTracker<FakeTree> third(sidebar.clock);
    const auto found = third.focusOf(42, sidebar);
    EXPECT_EQ(found.focused, entry);
    EXPECT_TRUE(found.walked);
}

// A walk that went unanswered on the way says nothing: a pane that did not answer in time hid the focused
// table, and the walk answered the stale focused pane above it.
TEST(FocusTrackerUnanswered, AWalkWithAnUnansweredQuestionIsNoAnswerAndIsNotRemembered)
{
    FakeTree calc;
    const int rootPane = calc.add(calc.add(0, activeWindow), focused);
    const int panel = calc.add(rootPane, FocusStates{.answered = false});
    const int table = calc.sheet(panel, focusedManaging, FocusSearch<FakeTree>::maxManagedChildren + 1);
    FocusTracker<FakeTree> tracker(calc.clock);
    const auto busy = tracker.focusOf(42, calc);
    EXPECT_FALSE(busy.answered);
    EXPECT_FALSE(busy.focused);

    calc.objects[panel].states = shown;
    EXPECT_EQ(tracker.focusOf(42, calc).focused, table);

    // Nothing further is asked: a hung application would hold the thread for a messaging time-out each.
    FakeTree hung;
    const int window = hung.add(0, activeWindow);
    hung.add(window, FocusStates{.answered = false});
    for (int i = 0; i < 100; ++i)
        hung.add(window, shown);
    FocusSearch<FakeTree> search(hung, hung.clock);
    EXPECT_FALSE(search.inApplication(0).complete);
    EXPECT_EQ(search.visited(), 2);
}

TEST_F(FocusTrackerTest, FollowsFocusEventsWithOneQuestion)
{
    moveFocusTo(other);
    tracker.focusGained(42, other);
    EXPECT_EQ(focusOf(), other);
    EXPECT_EQ(tree.walks, 0);
    EXPECT_EQ(tree.questions, 1);

    moveFocusTo(field);
    tracker.focusGained(42, field);
    tracker.focusLost(42, other);
    tracker.focusLost(42, container); // another object's loss changes nothing
    EXPECT_EQ(focusOf(), field);
    EXPECT_EQ(tree.walks, 0);

    // An application too busy to answer is taken at its events' word.
    tree.busy = true;
    EXPECT_EQ(focusOf(), field);
    EXPECT_EQ(tree.walks, 0);
}

TEST_F(FocusTrackerTest, WaitsBrieflyForTheEventOfAFocusThatMovedBeforeWalking)
{
    tracker.focusGained(42, field);
    moveFocusTo(other); // its event is still on the bus
    tree.onAwait = [&] { tracker.focusGained(42, other); };
    EXPECT_EQ(focusOf(), other);
    EXPECT_EQ(tree.walks, 0);

    // Nothing comes: the application is walked.
    moveFocusTo(field);
    tree.onAwait = nullptr;
    EXPECT_EQ(focusOf(), field);
    EXPECT_EQ(tree.walks, 1);
}

TEST_F(FocusTrackerTest, WhatHadTheFocusBeforeALostFocusIsNotTakenForIt)
{
    // Firefox's panel keeps its FOCUSED state after the page took the focus; the page's first document goes
    // away, and the field its script focused meanwhile is never announced.
    const int panel = tree.add(window, focused);
    const int document = tree.add(panel, shown);
    tracker.focusGained(42, panel);
    tracker.focusGained(42, document);
    EXPECT_EQ(focusOf(), field);
    EXPECT_EQ(tree.walks, 1);
}

TEST_F(FocusTrackerTest, AnAncestorAnnouncedAfterTheFocusDoesNotHideIt)
{
    // LibreOffice announces its root pane as focused right after the paragraph that has the caret.
    tracker.focusGained(42, field);
    tracker.focusGained(42, window);
    EXPECT_EQ(focusOf(), field);
    EXPECT_EQ(tree.walks, 0);
    EXPECT_LT(tree.questions, 10) << "only the way up to the application is asked, once";
    EXPECT_EQ(focusOf(), field);
    EXPECT_EQ(tree.questions, 1);

    // A newer focus elsewhere that is as deep wins.
    const int sibling = tree.add(container, focused);
    tracker.focusGained(42, sibling);
    EXPECT_EQ(focusOf(), sibling);
}

TEST_F(FocusTrackerTest, EventsHandedOverDuringAQuestionCountOnceItIsAnswered)
{
    // An application that quits sends a burst of focus events, which the library hands over during the
    // questions asked while the tracker goes through what it remembers.
    tracker.focusGained(42, field);
    tracker.focusGained(42, window);
    tracker.focusGained(42, container);
    tree.onParent = [&] {
        for (int node : {container, window, field})
            tracker.focusLost(42, node);
        for (std::size_t i = 0; i <= FocusTracker<FakeTree>::remembered; ++i)
            tracker.focusGained(42, tree.add(window, shown));
        tracker.focusGained(42, other);
    };
    EXPECT_EQ(focusOf(), field) << "the question under way is answered from what was remembered when it began";

    moveFocusTo(other);
    EXPECT_EQ(focusOf(), other);
    EXPECT_EQ(tree.walks, 0);
}

// The objects of an application that has left the bus answer that they are not focused, and equal nothing,
// not even themselves.
struct DepartedTree {
    struct Node {
        int id;
        bool operator==(const Node&) const { return false; }
    };
    int childCount(const Node&) { return 0; }
    std::optional<Node> child(const Node&, int) { return std::nullopt; }
    std::optional<Node> parent(const Node&) { return std::nullopt; }
    FocusStates states(const Node&) { return {}; }
    std::optional<bool> confirmsFocus(const Node&)
    {
        if (++questions > 10)
            return std::nullopt; // ends a tracker that keeps asking; the test fails on the count
        return false;
    }
    void awaitEvents() {}
    // The bus answers that the application is not on it.
    std::optional<std::optional<Node>> application(qint64) { return std::optional<Node>(); }
    std::optional<std::optional<Node>> firstFocusedOrManaging(const Node&) { return std::nullopt; }
    int questions = 0;
};

TEST(FocusTrackerDeparted, EachRememberedObjectOfAnApplicationThatLeftTheBusIsAskedOnce)
{
    FakeClock clock;
    FocusTracker<DepartedTree> tracker(clock);
    DepartedTree tree;
    tracker.focusGained(42, {1});
    tracker.focusGained(42, {2});
    const auto focus = tracker.focusOf(42, tree);
    EXPECT_FALSE(focus.applicationFound);
    const int asked = tree.questions;
    EXPECT_LE(asked, 2) << "each at most once";
    tracker.focusOf(42, tree);
    EXPECT_EQ(tree.questions, asked) << "nothing of it is remembered any more";
}

TEST_F(FocusTrackerTest, KeepsEachProcessApart)
{
    tracker.focusGained(7, other);
    EXPECT_EQ(focusOf(42), field) << "another process's event says nothing of this one";
    EXPECT_EQ(tree.walks, 1);

    tree.onBus = 0;
    const auto absent = tracker.focusOf(99, tree);
    EXPECT_FALSE(absent.applicationFound);
    EXPECT_TRUE(absent.busAnswered);
    EXPECT_FALSE(absent.focused);

    // A bus too late to answer does not say the application is not on it.
    tree.busLate = true;
    const auto unknown = tracker.focusOf(99, tree);
    EXPECT_FALSE(unknown.applicationFound);
    EXPECT_FALSE(unknown.busAnswered);
}

} // namespace
} // namespace murvel::test
