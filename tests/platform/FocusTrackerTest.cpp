#include "platform/atspi/FocusTracker.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace murvel::test {
namespace {

constexpr FocusStates shown{false, true, false};
constexpr FocusStates hidden{};
constexpr FocusStates focused{true, true, false};
constexpr FocusStates activeWindow{false, true, true};

// An accessibility tree of numbered objects that counts the questions asked of it.
struct FakeTree {
    using Node = int;
    struct Object {
        FocusStates states;
        std::vector<int> children;
    };

    FakeTree() { objects.push_back({}); } // 0: the application
    int add(int parent, FocusStates states)
    {
        objects.push_back({states, {}});
        objects[parent].children.push_back(int(objects.size()) - 1);
        return int(objects.size()) - 1;
    }
    // A chain of `length` shown objects below `parent`; answers the last one.
    int chain(int parent, int length)
    {
        for (int i = 0; i < length; ++i)
            parent = add(parent, shown);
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
    FocusStates states(int node)
    {
        ++questions;
        return objects[node].states;
    }
    std::optional<int> application(qint64 processID)
    {
        ++walks;
        return processID == onBus ? std::optional<int>(0) : std::nullopt;
    }

    std::vector<Object> objects;
    qint64 onBus = 42;
    int questions = 0;
    int walks = 0;
};

std::optional<int> searchFocus(FakeTree& tree)
{
    return FocusSearch<FakeTree>(tree).inApplication(0).focused;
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
    const auto result = FocusSearch<FakeTree>(tree).inApplication(0);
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
    FocusSearch<FakeTree> search(wide);
    EXPECT_FALSE(search.inApplication(0).focused);
    EXPECT_EQ(search.visited(), FocusSearch<FakeTree>::maxVisited);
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
    FocusTracker<FakeTree> tracker;
    int window = 0, container = 0, field = 0, other = 0;
};

TEST_F(FocusTrackerTest, WalksOnlyWhileNoEventHasNamedTheFocusThenRemembersIt)
{
    EXPECT_EQ(focusOf(), field);
    EXPECT_EQ(tree.walks, 1);
    EXPECT_GT(tree.questions, 200);

    EXPECT_EQ(focusOf(), field);
    EXPECT_EQ(tree.walks, 1) << "the walk's answer is remembered";
    EXPECT_LE(tree.questions, 2);
}

TEST_F(FocusTrackerTest, FollowsFocusEventsWithoutWalking)
{
    moveFocusTo(other);
    tracker.focusGained(42, other);
    EXPECT_EQ(focusOf(), other);
    EXPECT_EQ(tree.walks, 0);

    // The container's event may come after its inner field's.
    moveFocusTo(field);
    tree.objects[container].states.focused = true;
    tracker.focusGained(42, field);
    tracker.focusGained(42, container);
    EXPECT_EQ(focusOf(), field);
    EXPECT_EQ(tree.walks, 0);
}

TEST_F(FocusTrackerTest, WalksAgainWhenTheRememberedObjectLostTheFocus)
{
    tracker.focusGained(42, field);
    tracker.focusLost(42, other); // another object's loss changes nothing
    EXPECT_EQ(focusOf(), field);
    EXPECT_EQ(tree.walks, 0);

    tracker.focusLost(42, field);
    EXPECT_EQ(focusOf(), field);
    EXPECT_EQ(tree.walks, 1) << "a lost focus with no gain after it leaves nothing to trust";

    moveFocusTo(other); // no event came
    EXPECT_EQ(focusOf(), other);
    EXPECT_EQ(tree.walks, 2);
}

TEST_F(FocusTrackerTest, KeepsEachProcessApart)
{
    tracker.focusGained(7, other);
    EXPECT_EQ(focusOf(42), field) << "another process's event says nothing of this one";
    EXPECT_EQ(tree.walks, 1);

    tree.onBus = 0;
    const auto absent = tracker.focusOf(99, tree);
    EXPECT_FALSE(absent.applicationFound);
    EXPECT_FALSE(absent.focused);
}

} // namespace
} // namespace murvel::test
