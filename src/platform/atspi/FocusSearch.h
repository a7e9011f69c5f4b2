#pragma once

#include "common/Clock.h"

#include <chrono>
#include <optional>

namespace murvel {

// The states of an accessible object that the focus search looks at.
struct FocusStates {
    bool focused = false;
    bool showing = false;
    bool active = false;
    bool managesDescendants = false;
    bool visible = false;
    bool answered = true; // false when the application did not answer in time: the rest says nothing
};

// Finds the keyboard focus in an application's accessibility tree, bounded in depth, in the number of objects
// asked and in time; it ends at the first question left unanswered, as what it finds after that says nothing. It looks only into what is on screen; GTK 4 says SHOWING of its windows alone, so when
// nothing on screen has the focus, the walk is made again through what is VISIBLE. Toolkits may mark the
// ancestors of the focused widget as focused too (Qt does so for a widget whose focus proxy has the focus), so
// the answer is the deepest focused object, not the first met.
// A container that manages its descendants (a spreadsheet's table of billions of cells) makes them only as
// they are asked for, anew each time: such a container is entered only when it holds few (a word processor's
// document holds just the paragraphs on screen), and otherwise, when it has the focus, it stands for its
// active descendant, as it does for the focus events.
//
// `Tree` has a copyable `Node` type and answers childCount(node), child(node, index) -> std::optional<Node>
// and states(node) -> FocusStates.
template <typename Tree>
class FocusSearch {
public:
    using Node = typename Tree::Node;
    static constexpr int maxDepth = 40;
    static constexpr int maxVisited = 4000;
    static constexpr int maxManagedChildren = 1000;
    // Well beyond the asker's wait: at a load of 55, GTK 4's walk took up to 5 s, and one that ends after its
    // asker gave up is still remembered for the question asked again.
    static constexpr std::chrono::seconds maxDuration{10};

    struct Result {
        std::optional<Node> focused;
        std::optional<Node> activeWindow; // the application's active top-level window
        // False when a question on the way went unanswered or the time ran out: what the walk passed over may
        // hold the focus.
        bool complete = true;
    };

    FocusSearch(Tree& tree, const Clock& clock) : m_tree(tree), m_clock(clock), m_deadline(clock.now() + maxDuration)
    {
    }

    // Walks the application from its root, looking only into what is on screen, then, when nothing there has
    // the focus, into what is visible.
    Result inApplication(const Node& application)
    {
        Result result;
        result.focused = firstFocused(application, 0, result);
        if (!result.focused && !m_unanswered && !m_timedOut) {
            m_throughVisible = true;
            result.focused = firstFocused(application, 0, result);
        }
        result.complete = !m_unanswered && !m_timedOut;
        return result;
    }

    int visited() const { return m_visited; }

    // Whether a search looks below `node`; a count the application could not give is taken as many.
    static bool looksInto(Tree& tree, const Node& node, const FocusStates& states)
    {
        if (!states.managesDescendants)
            return true;
        const int count = tree.childCount(node);
        return count >= 0 && count <= maxManagedChildren;
    }

private:
    struct Deepest {
        Node node;
        int depth;
    };

    // Calls visit(child, states) for each child of `node` until it answers true or the bound is reached.
    template <typename Visit>
    void forEachChild(const Node& node, Visit visit)
    {
        const int count = m_tree.childCount(node);
        for (int i = 0; i < count && m_visited < maxVisited && !m_unanswered && !timedOut(); ++i) {
            auto child = m_tree.child(node, i);
            if (!child)
                continue;
            ++m_visited;
            const FocusStates states = m_tree.states(*child);
            m_unanswered = m_unanswered || !states.answered;
            if (visit(*child, states))
                return;
        }
    }

    std::optional<Node> firstFocused(const Node& node, int depth, Result& result)
    {
        std::optional<Node> found;
        if (depth > maxDepth)
            return found;
        forEachChild(node, [&](const Node& child, const FocusStates& states) {
            if (depth == 0 && states.active && !result.activeWindow)
                result.activeWindow = child;
            if (states.focused)
                found = looksInto(m_tree, child, states) ? deepest(child) : child;
            else if ((enters(states) || depth == 0) && looksInto(m_tree, child, states))
                found = firstFocused(child, depth + 1, result);
            return found.has_value();
        });
        return found;
    }

    // The deepest focused object at or below `focused`.
    Node deepest(const Node& focused)
    {
        Deepest best{focused, 0};
        collectDeepest(focused, 0, best);
        return best.node;
    }

    void collectDeepest(const Node& node, int depth, Deepest& best)
    {
        if (depth >= maxDepth)
            return;
        forEachChild(node, [&](const Node& child, const FocusStates& states) {
            if (states.focused && depth + 1 > best.depth)
                best = Deepest{child, depth + 1};
            if (enters(states) && looksInto(m_tree, child, states))
                collectDeepest(child, depth + 1, best);
            return false;
        });
    }

    // Both walks look into what is on screen.
    bool enters(const FocusStates& states) const { return states.showing || (m_throughVisible && states.visible); }

    bool timedOut()
    {
        m_timedOut = m_timedOut || m_clock.now() >= m_deadline;
        return m_timedOut;
    }

    Tree& m_tree;
    const Clock& m_clock;
    const Clock::Duration m_deadline;
    bool m_throughVisible = false;
    int m_visited = 0;
    bool m_unanswered = false;
    bool m_timedOut = false;
};

} // namespace murvel
