#pragma once

#include "platform/atspi/FocusSearch.h"

#include <QtGlobal>
#include <algorithm>
#include <deque>
#include <map>

namespace murvel {

// The keyboard focus of each application as assistive technologies follow it: from the focus events the
// applications send, kept per process. Toolkits also announce ancestors of the focus (LibreOffice its root
// pane, after the paragraph), so the last few objects that gained the focus and did not lose it are kept
// and the deepest of them is the answer. It is confirmed with one short question; an application too busy
// to answer it (as some are right after a key) is taken at its events' word, while an object that says it
// lost the focus is dropped and the event that moved the focus is waited for, briefly. Only when no event
// names the focus is the application asked for it, with its own search where it offers one, otherwise by a
// bounded walk of its tree; that answer is remembered like an event.
//
// `Tree` is as for FocusSearch, with an equality-comparable `Node`, and also answers
// parent(node) -> std::optional<Node>;
// confirmsFocus(node) -> std::optional<bool> (absent when the application did not answer in time);
// awaitEvents(), which lets the focus events on their way arrive, within a short bound;
// application(processID) -> std::optional<std::optional<Node>> (the application's root, empty when it is not
// on the bus, absent when the bus did not answer in time);
// firstFocusedOrManaging(node) -> std::optional<std::optional<Node>> (in one question, the first object below
// `node` in document order that has the focus or manages its descendants; absent when the application offers
// no such question or did not answer).
template <typename Tree>
class FocusTracker {
public:
    using Node = typename Tree::Node;
    static constexpr std::size_t remembered = 4;

    struct Focus {
        bool applicationFound = false;
        std::optional<Node> focused;
        std::optional<Node> activeWindow; // only from a walk
        bool walked = false;
        bool busAnswered = true; // false when the bus did not tell in time whether the application is on it
    };

    void focusGained(qint64 processID, Node node)
    {
        auto& recent = m_focus[processID];
        forget(recent, node);
        recent.push_front(Entry{std::move(node), std::nullopt});
        if (recent.size() > remembered)
            recent.pop_back();
    }

    void focusLost(qint64 processID, const Node& node)
    {
        if (const auto known = m_focus.find(processID); known != m_focus.end())
            forget(known->second, node);
    }

    Focus focusOf(qint64 processID, Tree& tree)
    {
        bool waited = false;
        while (auto known = deepestRemembered(processID, tree)) {
            if (tree.confirmsFocus(*known) != false)
                return Focus{true, std::move(known), std::nullopt, false};
            focusLost(processID, *known);
            if (!waited && !deepestRemembered(processID, tree)) {
                tree.awaitEvents();
                waited = true;
            }
        }
        const auto lookup = tree.application(processID);
        if (!lookup)
            return Focus{false, std::nullopt, std::nullopt, false, false};
        const auto& application = *lookup;
        if (!application)
            return Focus{};
        if (const auto searched = searchedFocus(*application, tree); searched && *searched) {
            focusGained(processID, **searched);
            return Focus{true, *searched, std::nullopt, false};
        }
        auto walk = FocusSearch<Tree>(tree).inApplication(*application);
        if (walk.focused)
            focusGained(processID, *walk.focused);
        return Focus{true, std::move(walk.focused), std::move(walk.activeWindow), true};
    }

private:
    struct Entry {
        Node node;
        std::optional<int> depth; // asked once, when it must be compared
    };

    static void forget(std::deque<Entry>& recent, const Node& node)
    {
        std::erase_if(recent, [&](const Entry& entry) { return entry.node == node; });
    }

    std::optional<Node> deepestRemembered(qint64 processID, Tree& tree)
    {
        const auto known = m_focus.find(processID);
        if (known == m_focus.end() || known->second.empty())
            return std::nullopt;
        auto& recent = known->second;
        if (recent.size() == 1)
            return recent.front().node;
        const Entry* deepest = nullptr;
        for (Entry& entry : recent) { // newest first: the newest wins a tie
            if (!entry.depth)
                entry.depth = depthOf(entry.node, tree);
            if (!deepest || *entry.depth > *deepest->depth)
                deepest = &entry;
        }
        return deepest->node;
    }

    // The application's own search, from its root down through each focused object it finds (toolkits mark
    // ancestors of the focus as focused too). A container that manages its descendants ends the search: the
    // application's search would otherwise go through every one of them, which for a spreadsheet does not end.
    // Absent when the search cannot tell: no answer, or what it found first is not a focus on screen (a
    // container without the focus, or a focus left behind in something hidden).
    static std::optional<std::optional<Node>> searchedFocus(const Node& application, Tree& tree)
    {
        std::optional<Node> focus;
        Node below = application;
        for (int depth = 0; depth < FocusSearch<Tree>::maxDepth; ++depth) {
            const auto first = tree.firstFocusedOrManaging(below);
            if (!first)
                return std::nullopt;
            if (!*first)
                break;
            const FocusStates states = tree.states(**first);
            if (!states.focused || !states.showing)
                return std::nullopt;
            focus = **first;
            if (states.managesDescendants)
                break;
            below = **first;
        }
        return focus;
    }

    static int depthOf(const Node& node, Tree& tree)
    {
        int depth = 0;
        for (auto parent = tree.parent(node); parent && depth < FocusSearch<Tree>::maxDepth;
             parent = tree.parent(*parent))
            ++depth;
        return depth;
    }

    std::map<qint64, std::deque<Entry>> m_focus; // newest first
};

} // namespace murvel
