// The AT-SPI headers come first: GLib uses names that Qt defines as macros.
#include <atspi/atspi.h>

#include "support/AccessibleTree.h"

#include <functional>

namespace murvel::test {
namespace {

constexpr int maxDepth = 40;
constexpr int maxObjects = 3000;
constexpr int timeoutMs = 2000;

QString taken(gchar* text)
{
    const QString result = QString::fromUtf8(text ? text : "");
    g_free(text);
    return result;
}

// Told each object in turn until it answers true (found) or the bounds are reached.
using Visitor = std::function<bool(AtspiAccessible*, const AccessibleObject&)>;

class Walk {
public:
    explicit Walk(Visitor visitor) : m_visitor(std::move(visitor)) {}

    bool visit(AtspiAccessible* object, int depth)
    {
        if (depth > maxDepth || m_visited >= maxObjects)
            return false;
        ++m_visited;
        const AccessibleObject described = describe(object);
        if (m_visitor(object, described))
            return true;
        if (!described.showing && depth > 0)
            return false; // nothing below a hidden object shows
        const gint count = atspi_accessible_get_child_count(object, nullptr);
        for (gint index = 0; index < count && m_visited < maxObjects; ++index) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(object, index, nullptr);
            if (!child)
                continue;
            const bool found = visit(child, depth + 1);
            g_object_unref(child);
            if (found)
                return true;
        }
        return false;
    }

private:
    static AccessibleObject describe(AtspiAccessible* object)
    {
        AccessibleObject described;
        described.name = taken(atspi_accessible_get_name(object, nullptr));
        described.role = taken(atspi_accessible_get_role_name(object, nullptr));
        if (AtspiStateSet* states = atspi_accessible_get_state_set(object)) {
            described.showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
            described.enabled = atspi_state_set_contains(states, ATSPI_STATE_ENABLED);
            described.checked = atspi_state_set_contains(states, ATSPI_STATE_CHECKED);
            g_object_unref(states);
        }
        if (AtspiComponent* component = atspi_accessible_get_component_iface(object)) {
            if (AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                described.extents = QRect(rect->x, rect->y, rect->width, rect->height);
                g_free(rect);
            }
            g_object_unref(component);
        }
        return described;
    }

    Visitor m_visitor;
    int m_visited = 0;
};

// Walks the objects of the application of process `pid`.
void walkApplication(qint64 pid, Visitor visitor)
{
    static const bool started = [] {
        atspi_init();
        atspi_set_timeout(timeoutMs, timeoutMs);
        return true;
    }();
    Q_UNUSED(started);
    // Applications that came or went since the last look.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    Walk walk(std::move(visitor));
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const gint count = atspi_accessible_get_child_count(desktop, nullptr);
    bool found = false;
    for (gint index = 0; index < count && !found; ++index) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, index, nullptr);
        if (!application)
            continue;
        if (atspi_accessible_get_process_id(application, nullptr) == guint(pid))
            found = walk.visit(application, 0);
        g_object_unref(application);
    }
    g_object_unref(desktop);
}

bool doNamedAction(AtspiAccessible* object, const QString& action)
{
    AtspiAction* actions = atspi_accessible_get_action_iface(object);
    if (!actions)
        return false;
    bool done = false;
    const gint count = atspi_action_get_n_actions(actions, nullptr);
    for (gint index = 0; index < count && !done; ++index) {
        if (taken(atspi_action_get_action_name(actions, index, nullptr)).compare(action, Qt::CaseInsensitive) == 0)
            done = atspi_action_do_action(actions, index, nullptr);
    }
    g_object_unref(actions);
    return done;
}

} // namespace

QList<AccessibleObject> accessibleObjectsOf(qint64 pid)
{
    QList<AccessibleObject> objects;
    walkApplication(pid, [&](AtspiAccessible*, const AccessibleObject& object) {
        objects << object;
        return false;
    });
    return objects;
}

bool doAccessibleAction(qint64 pid, const QString& role, const QString& name, const QString& action)
{
    bool done = false;
    walkApplication(pid, [&](AtspiAccessible* accessible, const AccessibleObject& object) {
        if (!object.showing || object.role != role || object.name != name)
            return false;
        done = doNamedAction(accessible, action);
        return true;
    });
    return done;
}

} // namespace murvel::test
