#pragma once

#include "platform/atspi/FocusSearch.h"

#include <QtGlobal>
#include <map>

namespace murvel {

// The keyboard focus of each application as assistive technologies follow it: from the focus events the
// applications send, kept per process. A remembered object is trusted only while it still reports the
// focused state; when no event has named a focused object, the application's tree is walked once and the
// answer remembered, so the following look-ups cost a question or two instead of a walk.
//
// `Tree` is as for FocusSearch, with an equality-comparable `Node`, and also answers
// application(processID) -> std::optional<Node> (the application's root, absent when it is not on the bus).
template <typename Tree>
class FocusTracker {
public:
    using Node = typename Tree::Node;

    struct Focus {
        bool applicationFound = false;
        std::optional<Node> focused;
        std::optional<Node> activeWindow; // only from a walk
        bool walked = false;
    };

    void focusGained(qint64 processID, Node node) { m_focus.insert_or_assign(processID, std::move(node)); }

    void focusLost(qint64 processID, const Node& node)
    {
        const auto known = m_focus.find(processID);
        if (known != m_focus.end() && known->second == node)
            m_focus.erase(known);
    }

    Focus focusOf(qint64 processID, Tree& tree)
    {
        FocusSearch<Tree> search(tree);
        if (const auto known = m_focus.find(processID); known != m_focus.end()) {
            if (tree.states(known->second).focused) {
                known->second = search.deepest(known->second);
                return Focus{true, known->second, std::nullopt, false};
            }
            m_focus.erase(known); // the event that took the focus away has not come, or never will
        }
        const auto application = tree.application(processID);
        if (!application)
            return Focus{};
        auto walk = search.inApplication(*application);
        if (walk.focused)
            m_focus.insert_or_assign(processID, *walk.focused);
        return Focus{true, std::move(walk.focused), std::move(walk.activeWindow), true};
    }

private:
    std::map<qint64, Node> m_focus;
};

} // namespace murvel
