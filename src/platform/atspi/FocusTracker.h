#pragma once

#include "platform/atspi/FocusSearch.h"

#include <QtGlobal>
#include <algorithm>
#include <deque>
#include <map>
#include <utility>
#include <vector>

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
//
// The accessibility library hands over the focus events that came in during any question asked of it, so
// events also arrive while focusOf is going through what it remembers (an application that quits sends a
// burst of them): they are held, and applied between questions.
template <typename Tree>
class FocusTracker {
public:
    using Node = typename Tree::Node;
    static constexpr std::size_t remembered = 4;

    // `clock` bounds the walks; it is read on the thread that asks.
    explicit FocusTracker(const Clock& clock) : m_clock(clock) {}

    struct Focus {
        bool applicationFound = false;
        std::optional<Node> focused;
        std::optional<Node> activeWindow; // only from a walk
        bool walked = false;
        bool busAnswered = true; // false when the bus did not tell in time whether the application is on it
        bool answered = true;    // false when the application did not answer the walk in time: no answer
    };

    void focusGained(qint64 processID, Node node)
    {
        if (m_asking)
            m_held.push_back(HeldEvent{processID, std::move(node), true});
        else
            gain(processID, std::move(node));
    }

    void focusLost(qint64 processID, Node node)
    {
        if (m_asking)
            m_held.push_back(HeldEvent{processID, std::move(node), false});
        else
            lose(processID, node);
    }

    Focus focusOf(qint64 processID, Tree& tree)
    {
        const Asking asking(*this);
        bool waited = false;
        while (const Entry* known = deepestRemembered(processID, tree)) {
            Node node = known->node;
            if (tree.confirmsFocus(node) != false)
                return Focus{true, std::move(node), std::nullopt, false};
            forgetFrom(m_focus[processID], known);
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
            gain(processID, **searched);
            return Focus{true, *searched, std::nullopt, false};
        }
        auto walk = FocusSearch<Tree>(tree, m_clock).inApplication(*application);
        if (!walk.complete)
            return Focus{.applicationFound = true, .walked = true, .answered = false};
        if (walk.focused)
            gain(processID, *walk.focused);
        return Focus{true, std::move(walk.focused), std::move(walk.activeWindow), true};
    }

private:
    struct Entry {
        Node node;
        std::optional<int> depth; // asked once, when it must be compared
    };
    struct HeldEvent {
        qint64 processID;
        Node node;
        bool gained;
    };
    // Marks the time of one focusOf; the events held meanwhile are applied when it ends.
    class Asking {
    public:
        explicit Asking(FocusTracker& tracker) : m_tracker(tracker) { m_tracker.m_asking = true; }
        ~Asking()
        {
            m_tracker.applyHeld();
            m_tracker.m_asking = false;
        }

    private:
        FocusTracker& m_tracker;
    };

    void gain(qint64 processID, Node node)
    {
        auto& recent = m_focus[processID];
        forget(recent, node);
        recent.push_front(Entry{std::move(node), std::nullopt});
        if (recent.size() > remembered)
            recent.pop_back();
    }

    void lose(qint64 processID, const Node& node)
    {
        if (const auto known = m_focus.find(processID); known != m_focus.end())
            forget(known->second, node);
    }

    void applyHeld()
    {
        for (HeldEvent& event : std::exchange(m_held, {})) {
            if (event.gained)
                gain(event.processID, std::move(event.node));
            else
                lose(event.processID, event.node);
        }
    }

    // Forgets an object that says it lost the focus, with all that gained the focus before it: the focus went
    // from them to it, so they say nothing of where it is now (a browser's panel keeps its FOCUSED state long
    // after the page took the focus). Taken out by place, not by comparing, so that an object whose
    // application has left the bus can never be asked again and again.
    static void forgetFrom(std::deque<Entry>& recent, const Entry* lost)
    {
        const auto at = std::find_if(recent.begin(), recent.end(), [&](const Entry& entry) { return &entry == lost; });
        recent.erase(at, recent.end());
    }

    static void forget(std::deque<Entry>& recent, const Node& node)
    {
        std::erase_if(recent, [&](const Entry& entry) { return entry.node == node; });
    }

    // Between questions: the events held so far are applied first. The entry stays where it is until the
    // next call, as events are held meanwhile.
    const Entry* deepestRemembered(qint64 processID, Tree& tree)
    {
        applyHeld();
        const auto known = m_focus.find(processID);
        if (known == m_focus.end() || known->second.empty())
            return nullptr;
        auto& recent = known->second;
        if (recent.size() == 1)
            return &recent.front();
        const Entry* deepest = nullptr;
        for (Entry& entry : recent) { // newest first: the newest wins a tie
            if (!entry.depth)
                entry.depth = depthOf(entry.node, tree);
            if (!deepest || *entry.depth > *deepest->depth)
                deepest = &entry;
        }
        return deepest;
    }

    // The application's own search, from its root down through each focused object it finds (toolkits mark
    // ancestors of the focus as focused too). A container that manages many descendants ends the search: the
    // application's search would otherwise go through every one of them, which for a spreadsheet does not end.
    // One that holds few (a word processor's document) is searched like any other container.
    // Absent when the search cannot tell: no answer, or what it found first is not a focus on screen (a
    // container without the focus, or a focus left behind in something hidden).
    static std::optional<std::optional<Node>> searchedFocus(const Node& application, Tree& tree)
    {
        std::optional<Node> focus;
        Node below = application;
        bool inContainerWithoutFocus = false;
        for (int depth = 0; depth < FocusSearch<Tree>::maxDepth; ++depth) {
            const auto first = tree.firstFocusedOrManaging(below);
            if (!first)
                return std::nullopt;
            if (!*first)
                break;
            const FocusStates states = tree.states(**first);
            const bool searchable = FocusSearch<Tree>::looksInto(tree, **first, states);
            if (!states.showing || (!states.focused && !searchable))
                return std::nullopt;
            inContainerWithoutFocus = !states.focused;
            if (states.focused)
                focus = **first;
            if (!searchable)
                break;
            below = **first;
        }
        // Nothing inside had the focus: it is further on.
        return inContainerWithoutFocus ? std::nullopt : std::optional<std::optional<Node>>(focus);
    }

    static int depthOf(const Node& node, Tree& tree)
    {
        int depth = 0;
        for (auto parent = tree.parent(node); parent && depth < FocusSearch<Tree>::maxDepth;
             parent = tree.parent(*parent))
            ++depth;
        return depth;
    }

    const Clock& m_clock;
    std::map<qint64, std::deque<Entry>> m_focus; // newest first
    bool m_asking = false;
    std::vector<HeldEvent> m_held; // in the order they came
};

} // namespace murvel
