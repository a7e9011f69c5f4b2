// The AT-SPI headers come first: GLib uses names that Qt defines as macros.
#include <atspi/atspi.h>

#include "platform/atspi/AtspiAccessibility.h"

#include "common/SerialExecutor.h"

#include <future>

namespace murvel {

namespace {

constexpr int kMessagingTimeoutMs = 250;
constexpr int kMaxDepth = 40;
constexpr int kMaxVisited = 4000;

GMainContext* atspiContext = nullptr;

// The library keeps process-wide state that cannot be set up twice, so one thread serves every instance
// for the life of the process; nothing else calls into the library.
SerialExecutor& thread()
{
    static SerialExecutor executor;
    return executor;
}

// Lets the library handle the bus messages that arrived since the last query (applications coming and going).
void pumpEvents()
{
    while (atspiContext && g_main_context_iteration(atspiContext, FALSE)) {
    }
}

class AtspiElement final : public AccessibleObject {
public:
    explicit AtspiElement(AtspiAccessible* accessible) : m_accessible(accessible) {}
    ~AtspiElement() override
    {
        thread().post([accessible = m_accessible] { g_object_unref(accessible); });
    }

    bool isSameObject(const AccessibleObject& other) const override
    {
        auto* object = dynamic_cast<const AtspiElement*>(&other);
        if (!object)
            return false;
        const auto* a = ATSPI_OBJECT(m_accessible);
        const auto* b = ATSPI_OBJECT(object->m_accessible);
        return a->app && b->app && g_strcmp0(a->app->bus_name, b->app->bus_name) == 0 && g_strcmp0(a->path, b->path) == 0;
    }

    AtspiAccessible* get() const { return m_accessible; }

private:
    AtspiAccessible* m_accessible; // owned reference
};

AtspiAccessible* unwrap(const AccessibleElement& element)
{
    return static_cast<const AtspiElement&>(*element).get();
}

// The application registered on the bus for `processID`, or null. Returns a new reference.
AtspiAccessible* applicationOf(qint64 processID)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return nullptr;
    AtspiAccessible* found = nullptr;
    const int count = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < count && !found; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!application)
            continue;
        if (qint64(atspi_accessible_get_process_id(application, nullptr)) == processID)
            found = application;
        else
            g_object_unref(application);
    }
    g_object_unref(desktop);
    return found;
}

struct Walk {
    int visited = 0;
    AtspiAccessible* focused = nullptr;     // new reference
    AtspiAccessible* activeWindow = nullptr; // new reference
};

// Depth-first search for the focused object, descending only into what is on screen.
void findFocus(AtspiAccessible* node, int depth, Walk& walk)
{
    if (walk.focused || depth > kMaxDepth || walk.visited >= kMaxVisited)
        return;
    const int count = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < count && !walk.focused && walk.visited < kMaxVisited; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (!child)
            continue;
        ++walk.visited;
        AtspiStateSet* states = atspi_accessible_get_state_set(child);
        const bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
        const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        const bool active = states && atspi_state_set_contains(states, ATSPI_STATE_ACTIVE);
        if (states)
            g_object_unref(states);
        if (depth == 0 && active && !walk.activeWindow)
            walk.activeWindow = static_cast<AtspiAccessible*>(g_object_ref(child));
        if (focused) {
            walk.focused = child;
            return;
        }
        if (showing || depth == 0)
            findFocus(child, depth + 1, walk);
        g_object_unref(child);
    }
}

AXReply<AccessibleElement> focusOfApplication(qint64 processID)
{
    pumpEvents();
    AtspiAccessible* application = processID > 0 ? applicationOf(processID) : nullptr;
    if (!application)
        return {ax::failure, std::nullopt}; // the application does not speak AT-SPI
    atspi_accessible_clear_cache(application);
    Walk walk;
    findFocus(application, 0, walk);
    g_object_unref(application);
    AtspiAccessible* answer = walk.focused ? walk.focused : walk.activeWindow;
    if (walk.focused && walk.activeWindow)
        g_object_unref(walk.activeWindow);
    if (!answer)
        return {ax::noValue, std::nullopt};
    return {ax::success, AccessibleElement(std::make_shared<AtspiElement>(answer))};
}

std::optional<AtspiRole> roleOf(const AccessibleElement& element)
{
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(unwrap(element), &error);
    if (error) {
        g_error_free(error);
        return std::nullopt;
    }
    return role;
}

QString roleName(AtspiRole role)
{
    switch (role) {
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
        return QString::fromLatin1(ax::windowRole);
    case ATSPI_ROLE_APPLICATION:
        return QString::fromLatin1(ax::applicationRole);
    default: {
        gchar* name = atspi_role_get_name(role);
        QString text = QString::fromUtf8(name);
        g_free(name);
        return text;
    }
    }
}

} // namespace

bool AtspiAccessibility::startLibrary()
{
    // Start-up is the one blocking call: it happens once, before the first dictation.
    static const bool available = [] {
        std::promise<bool> ready;
        thread().post([&ready] {
            if (atspi_init() < 0) {
                ready.set_value(false);
                return;
            }
            atspiContext = g_main_context_new();
            atspi_set_main_context(atspiContext);
            atspi_set_timeout(kMessagingTimeoutMs, kMessagingTimeoutMs);
            AtspiAccessible* desktop = atspi_get_desktop(0);
            if (desktop)
                g_object_unref(desktop);
            ready.set_value(desktop != nullptr);
        });
        return ready.get_future().get();
    }();
    return available;
}

AtspiAccessibility::AtspiAccessibility(std::function<qint64()> activeProcess)
    : m_activeProcess(std::move(activeProcess)), m_available(startLibrary())
{
}

QCoro::Task<AXReply<AccessibleElement>> AtspiAccessibility::focusedElement()
{
    const qint64 processID = m_activeProcess();
    co_return co_await thread().run([processID] { return focusOfApplication(processID); });
}

QCoro::Task<AXReply<AccessibleElement>> AtspiAccessibility::focusedElementOfApplication(qint64 processID)
{
    co_return co_await thread().run([processID] { return focusOfApplication(processID); });
}

QCoro::Task<std::optional<qint64>> AtspiAccessibility::processOf(AccessibleElement element)
{
    co_return co_await thread().run([element]() -> std::optional<qint64> {
        GError* error = nullptr;
        const guint processID = atspi_accessible_get_process_id(unwrap(element), &error);
        if (error) {
            g_error_free(error);
            return std::nullopt;
        }
        return qint64(processID);
    });
}

QCoro::Task<AXReply<QString>> AtspiAccessibility::role(AccessibleElement element)
{
    co_return co_await thread().run([element]() -> AXReply<QString> {
        const auto role = roleOf(element);
        if (!role)
            return {ax::cannotComplete, std::nullopt};
        return {ax::success, roleName(*role)};
    });
}

QCoro::Task<AXReply<QString>> AtspiAccessibility::subrole(AccessibleElement element)
{
    co_return co_await thread().run([element]() -> AXReply<QString> {
        const auto role = roleOf(element);
        if (!role)
            return {ax::cannotComplete, std::nullopt};
        if (*role == ATSPI_ROLE_PASSWORD_TEXT)
            return {ax::success, QString::fromLatin1(ax::secureTextFieldSubrole)};
        return {ax::noValue, std::nullopt};
    });
}

QCoro::Task<int> AtspiAccessibility::setFocused(AccessibleElement element)
{
    co_return co_await thread().run([element] {
        AtspiComponent* component = atspi_accessible_get_component_iface(unwrap(element));
        if (!component)
            return ax::attributeUnsupported;
        GError* error = nullptr;
        const gboolean done = atspi_component_grab_focus(component, &error);
        g_object_unref(component);
        if (error) {
            g_error_free(error);
            return ax::cannotComplete;
        }
        return done ? ax::success : ax::failure;
    });
}

QCoro::Task<> AtspiAccessibility::raiseApplication(qint64)
{
    // Raising is the window manager's job (the workspace activates the window); AT-SPI has nothing to add.
    co_return;
}

} // namespace murvel
