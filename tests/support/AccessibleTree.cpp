// The AT-SPI headers come first: GLib uses names that Qt defines as macros.
#include <atspi/atspi.h>

#include "support/AccessibleTree.h"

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

class Walk {
public:
    QList<AccessibleObject> objects;

    void visit(AtspiAccessible* object, int depth)
    {
        if (depth > maxDepth || objects.size() >= maxObjects)
            return;
        const AccessibleObject described = describe(object);
        objects << described;
        if (!described.showing && depth > 0)
            return; // nothing below a hidden object shows
        const gint count = atspi_accessible_get_child_count(object, nullptr);
        for (gint index = 0; index < count && objects.size() < maxObjects; ++index) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(object, index, nullptr);
            if (!child)
                continue;
            visit(child, depth + 1);
            g_object_unref(child);
        }
    }

private:
    static AccessibleObject describe(AtspiAccessible* object)
    {
        AccessibleObject described;
        described.name = taken(atspi_accessible_get_name(object, nullptr));
        described.role = taken(atspi_accessible_get_role_name(object, nullptr));
        if (AtspiStateSet* states = atspi_accessible_get_state_set(object)) {
            described.showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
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
};

} // namespace

QList<AccessibleObject> accessibleObjectsOf(qint64 pid)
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
    Walk walk;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    const gint count = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint index = 0; index < count; ++index) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, index, nullptr);
        if (!application)
            continue;
        if (atspi_accessible_get_process_id(application, nullptr) == guint(pid))
            walk.visit(application, 0);
        g_object_unref(application);
    }
    g_object_unref(desktop);
    return walk.objects;
}

} // namespace murvel::test
