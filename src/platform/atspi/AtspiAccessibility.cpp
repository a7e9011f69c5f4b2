// The AT-SPI headers come first: GLib uses names that Qt defines as macros.
#include <atspi/atspi.h>

#include "platform/atspi/AtspiAccessibility.h"

#include "common/Log.h"
#include "common/SerialExecutor.h"
#include "common/SystemClock.h"
#include "platform/atspi/FocusTracker.h"

#include <chrono>
#include <dlfcn.h>
#include <future>
#include <string>
#include <unordered_map>
#include <utility>

namespace murvel {

namespace {

constexpr int kMessagingTimeoutMs = 250;
// An answer that takes longer comes from a thread held up by a peer: the question is taken as failed.
constexpr std::chrono::milliseconds kAnswerLimit{2000};
// Confirming a focus that events reported only needs an application that is not busy.
constexpr int kConfirmTimeoutMs = 50;
// How long a focus move is waited for when the object its events named says it lost the focus.
constexpr int kFocusEventWaitMs = 100;

GMainContext* const atspiContext = g_main_context_new();
int focusEventsSeen = 0;

// The library keeps process-wide state that cannot be set up twice, so one thread serves every instance
// for the life of the process; nothing else calls into the library. It is never joined: a peer that holds
// it up must not keep the process from ending.
// Between questions the thread handles the bus messages as they come. Every application sends its state
// changes to the library, thousands while one starts up: left unread, they would wait before the answer to
// the next question, which would then come too late.
SerialExecutor& thread()
{
    static auto* executor = new SerialExecutor({
        .wait = [] { g_main_context_iteration(atspiContext, TRUE); },
        .wake = [] { g_main_context_wakeup(atspiContext); },
    });
    return *executor;
}

// Runs a question on the library's thread; `unanswered` stands for an answer that did not come in time.
template <typename R, typename F>
QCoro::Task<R> ask(R unanswered, F question)
{
    co_return (co_await thread().runWithin(kAnswerLimit, std::move(question))).value_or(std::move(unanswered));
}

// Lets the library handle the bus messages that came while the question waited its turn (applications coming
// and going).
void pumpEvents()
{
    while (g_main_context_iteration(atspiContext, FALSE)) {
    }
}

// Forgets what the library kept of an object's states and children. An object that its application removed
// meanwhile has lost its list of children, which the library's own clearing reads without a check. What the
// object offers never changes: asked again, a busy application may not answer in time, and the object would
// seem to offer nothing.
void clearCache(AtspiAccessible* accessible)
{
    if (!accessible)
        return;
    const auto interfaces = accessible->cached_properties & ATSPI_CACHE_INTERFACES;
    if (accessible->children)
        atspi_accessible_clear_cache(accessible);
    else
        accessible->cached_properties = ATSPI_CACHE_NONE;
    accessible->cached_properties = AtspiCache(accessible->cached_properties | interfaces);
}

// A counted reference to an accessible object of the library.
class AtspiRef {
public:
    static AtspiRef adopt(AtspiAccessible* accessible) { return AtspiRef(accessible); }
    static AtspiRef share(AtspiAccessible* accessible)
    {
        return AtspiRef(accessible ? static_cast<AtspiAccessible*>(g_object_ref(accessible)) : nullptr);
    }
    AtspiRef(const AtspiRef& other) : AtspiRef(share(other.m_accessible)) {}
    AtspiRef(AtspiRef&& other) noexcept : m_accessible(std::exchange(other.m_accessible, nullptr)) {}
    AtspiRef& operator=(AtspiRef other) noexcept
    {
        std::swap(m_accessible, other.m_accessible);
        return *this;
    }
    ~AtspiRef()
    {
        if (m_accessible)
            g_object_unref(m_accessible);
    }

    AtspiAccessible* get() const { return m_accessible; }
    AtspiAccessible* release() { return std::exchange(m_accessible, nullptr); }
    explicit operator bool() const { return m_accessible != nullptr; }
    bool operator==(const AtspiRef& other) const { return sameObject(m_accessible, other.m_accessible); }

    static bool sameObject(AtspiAccessible* first, AtspiAccessible* second)
    {
        // An object whose application has left the bus has no application any more: still itself.
        if (first && first == second)
            return true;
        const auto* a = ATSPI_OBJECT(first);
        const auto* b = ATSPI_OBJECT(second);
        return a && b && a->app && b->app && g_strcmp0(a->app->bus_name, b->app->bus_name) == 0
            && g_strcmp0(a->path, b->path) == 0;
    }

private:
    explicit AtspiRef(AtspiAccessible* accessible) : m_accessible(accessible) {}
    AtspiAccessible* m_accessible;
};

// Made on the library's thread, compared on the GUI thread: the library may drop the object's application at
// any time, so what names the object is copied while it is there.
class AtspiElement final : public AccessibleObject {
public:
    explicit AtspiElement(AtspiAccessible* accessible) : m_accessible(accessible), m_address(addressOf(accessible))
    {
    }
    ~AtspiElement() override
    {
        thread().post([accessible = m_accessible] { g_object_unref(accessible); });
    }

    bool isSameObject(const AccessibleObject& other) const override
    {
        auto* object = dynamic_cast<const AtspiElement*>(&other);
        return object
            && (m_accessible == object->m_accessible || (!m_address.empty() && m_address == object->m_address));
    }

    AtspiAccessible* get() const { return m_accessible; }

private:
    static std::string addressOf(AtspiAccessible* accessible)
    {
        const auto* object = ATSPI_OBJECT(accessible);
        if (!object || !object->app || !object->app->bus_name || !object->path)
            return {};
        return std::string(object->app->bus_name) + ' ' + object->path;
    }

    AtspiAccessible* m_accessible; // owned reference
    std::string m_address;         // bus name and object path; empty once the application has gone
};

AtspiAccessible* unwrap(const AccessibleElement& element)
{
    return static_cast<const AtspiElement&>(*element).get();
}

qint64 processOfSource(AtspiAccessible* source);

// The states of `accessible`, asked afresh (the caller owns the set); absent when the application did not
// answer within `timeoutMs`. The library answers a question that timed out as it answers for an object that
// is gone, with DEFUNCT alone: only the time it took tells the two apart.
std::optional<AtspiStateSet*> askStates(AtspiAccessible* accessible, int timeoutMs)
{
    clearCache(accessible);
    const auto asked = std::chrono::steady_clock::now();
    AtspiStateSet* set = atspi_accessible_get_state_set(accessible);
    const bool timedOut = std::chrono::steady_clock::now() - asked >= std::chrono::milliseconds(timeoutMs);
    if (set && timedOut && atspi_state_set_contains(set, ATSPI_STATE_DEFUNCT)) {
        g_object_unref(set);
        return std::nullopt;
    }
    return set;
}

// The accessibility tree as the focus search reads it; the states are asked of the application afresh.
struct AtspiTree {
    using Node = AtspiRef;

    // -1 when the application did not answer.
    int childCount(const Node& node) { return atspi_accessible_get_child_count(node.get(), nullptr); }

    std::optional<Node> child(const Node& node, int index)
    {
        Node child = Node::adopt(atspi_accessible_get_child_at_index(node.get(), index, nullptr));
        return child ? std::optional<Node>(std::move(child)) : std::nullopt;
    }

    // Within the application: above its root is the desktop, whose registry need not be asked.
    std::optional<Node> parent(const Node& node)
    {
        if (g_strcmp0(ATSPI_OBJECT(node.get())->path, ATSPI_DBUS_PATH_ROOT) == 0)
            return std::nullopt;
        Node parent = Node::adopt(atspi_accessible_get_parent(node.get(), nullptr));
        return parent ? std::optional<Node>(std::move(parent)) : std::nullopt;
    }

    std::optional<bool> confirmsFocus(const Node& node)
    {
        atspi_set_timeout(kConfirmTimeoutMs, kMessagingTimeoutMs);
        const auto set = askStates(node.get(), kConfirmTimeoutMs);
        atspi_set_timeout(kMessagingTimeoutMs, kMessagingTimeoutMs);
        if (!set || !*set)
            return std::nullopt;
        const bool focused = atspi_state_set_contains(*set, ATSPI_STATE_FOCUSED);
        g_object_unref(*set);
        return focused;
    }

    void awaitEvents()
    {
        bool timedOut = false;
        GSource* timer = g_timeout_source_new(kFocusEventWaitMs);
        g_source_set_callback(
            timer,
            [](gpointer flag) {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &timedOut, nullptr);
        g_source_attach(timer, atspiContext);
        const int seen = focusEventsSeen;
        while (!timedOut && focusEventsSeen == seen)
            g_main_context_iteration(atspiContext, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
        pumpEvents();
    }

    FocusStates states(const Node& node)
    {
        const auto set = askStates(node.get(), kMessagingTimeoutMs);
        if (!set)
            return FocusStates{.answered = false};
        if (!*set)
            return {};
        const FocusStates states{atspi_state_set_contains(*set, ATSPI_STATE_FOCUSED) != FALSE,
                                 atspi_state_set_contains(*set, ATSPI_STATE_SHOWING) != FALSE,
                                 atspi_state_set_contains(*set, ATSPI_STATE_ACTIVE) != FALSE,
                                 atspi_state_set_contains(*set, ATSPI_STATE_MANAGES_DESCENDANTS) != FALSE,
                                 atspi_state_set_contains(*set, ATSPI_STATE_VISIBLE) != FALSE};
        g_object_unref(*set);
        return states;
    }

    // The first object below `node` in document order that has the focus or manages its descendants. The
    // application's search stops at the first match, so it never goes through such a container's descendants.
    std::optional<std::optional<Node>> firstFocusedOrManaging(const Node& node)
    {
        AtspiCollection* collection = atspi_accessible_get_collection_iface(node.get());
        if (!collection)
            return std::nullopt;
        AtspiStateSet* states = atspi_state_set_new(nullptr);
        atspi_state_set_add(states, ATSPI_STATE_FOCUSED);
        atspi_state_set_add(states, ATSPI_STATE_MANAGES_DESCENDANTS);
        AtspiMatchRule* rule =
            atspi_match_rule_new(states, ATSPI_Collection_MATCH_ANY, nullptr, ATSPI_Collection_MATCH_ALL, nullptr,
                                 ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE);
        GError* error = nullptr;
        GArray* matches =
            atspi_collection_get_matches(collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &error);
        g_object_unref(rule);
        g_object_unref(states);
        g_object_unref(collection);
        if (error) {
            g_error_free(error);
            return std::nullopt;
        }
        std::optional<Node> first;
        for (guint i = 0; matches && i < matches->len; ++i) {
            Node match = Node::adopt(g_array_index(matches, AtspiAccessible*, i));
            if (!first)
                first = std::move(match);
        }
        if (matches)
            g_array_free(matches, TRUE);
        return first;
    }

    // The application registered on the bus for `processID`; absent when the bus did not answer in time, which
    // says nothing of whether the application is on it: on a busy machine the registry or the bus can be late.
    std::optional<std::optional<Node>> application(qint64 processID)
    {
        if (processID < 1)
            return std::optional<Node>();
        const Node desktop = Node::adopt(atspi_get_desktop(0));
        if (!desktop)
            return std::nullopt;
        GError* error = nullptr;
        const int count = atspi_accessible_get_child_count(desktop.get(), &error);
        bool answered = count >= 0 && !error;
        if (error)
            g_error_free(error);
        for (int i = 0; i < count; ++i) {
            auto application = child(desktop, i);
            const qint64 applicationProcess = application ? processOfSource(application->get()) : 0;
            if (applicationProcess == processID) {
                // Objects the library kept from earlier questions may carry stale states.
                clearCache(application->get());
                return application;
            }
            answered = answered && applicationProcess > 0;
        }
        return answered ? std::optional<std::optional<Node>>(std::optional<Node>()) : std::nullopt;
    }
};

// Touched only on the library's thread; kept to the end of the process like the library itself.
FocusTracker<AtspiTree>& focusTracker()
{
    static const SystemClock clock;
    static auto* tracker = new FocusTracker<AtspiTree>(clock);
    return *tracker;
}

// Bus names are never reused, so each application's process is asked once.
std::unordered_map<std::string, qint64> processOfBusName;

qint64 processOfSource(AtspiAccessible* source)
{
    const auto* object = ATSPI_OBJECT(source);
    if (!object || !object->app || !object->app->bus_name)
        return 0;
    const std::string busName = object->app->bus_name;
    if (const auto known = processOfBusName.find(busName); known != processOfBusName.end())
        return known->second;
    GError* error = nullptr;
    const qint64 processID = atspi_accessible_get_process_id(source, &error);
    if (error) {
        g_error_free(error);
        return 0;
    }
    processOfBusName.emplace(busName, processID);
    return processID;
}

// Runs on the library's thread while it handles the bus messages (pumpEvents).
void onFocusEvent(AtspiEvent* event, void*)
{
    ++focusEventsSeen;
    const bool gained = g_str_has_prefix(event->type, "focus:") || event->detail1 != 0;
    if (const qint64 processID = event->source ? processOfSource(event->source) : 0; processID > 0) {
        if (gained)
            focusTracker().focusGained(processID, AtspiRef::share(event->source));
        else
            focusTracker().focusLost(processID, AtspiRef::share(event->source));
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void listenForFocus()
{
    AtspiEventListener* listener = atspi_event_listener_new(&onFocusEvent, nullptr, nullptr);
    for (const char* type : {"object:state-changed:focused", "focus:"}) {
        GError* error = nullptr;
        if (!atspi_event_listener_register(listener, type, &error) && error) {
            qCWarning(lcInsertion, "focus events unavailable: %s", error->message);
            g_error_free(error);
        }
    }
    // The listener stays registered for the life of the process, like the library itself.
}

AXReply<AccessibleElement> focusOfApplication(qint64 processID)
{
    pumpEvents();
    AtspiTree tree;
    auto focus = focusTracker().focusOf(processID, tree);
    if (!focus.applicationFound) // the application does not speak AT-SPI, or the bus could not tell in time
        return {focus.busAnswered ? ax::failure : ax::cannotComplete, std::nullopt};
    if (!focus.answered) {
        qCDebug(lcInsertion, "focus of pid=%lld not found: the application did not answer the walk in time",
                processID);
        return {ax::cannotComplete, std::nullopt};
    }
    if (focus.walked)
        qCDebug(lcInsertion, "focus of pid=%lld found by walking its accessibility tree", processID);
    std::optional<AtspiRef> answer = focus.focused ? std::move(focus.focused) : std::move(focus.activeWindow);
    if (!answer)
        return {ax::noValue, std::nullopt};
    qCDebug(lcInsertion, "focus of pid=%lld is %s", processID, ATSPI_OBJECT(answer->get())->path);
    return {ax::success, AccessibleElement(std::make_shared<AtspiElement>(answer->release()))};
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

// Roles of objects that hold text, whose EDITABLE state tells whether they take typed text.
bool holdsText(AtspiRole role)
{
    switch (role) {
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_PASSWORD_TEXT:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_EDITBAR:
    case ATSPI_ROLE_TERMINAL:
        return true;
    default:
        return false;
    }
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

} // namespace murvel

// The library opens a direct connection to each application that offers one and hands it to GLib's default
// context, whatever context it was told to use. Qt runs that context on the GUI thread, which would then read
// and dispatch the connection beside the library's own thread. The library's calls come here first (it calls
// this function of its own through the dynamic linker), so every connection goes to the library's context.
extern "C" void atspi_dbus_connection_setup_with_g_main(DBusConnection* connection, GMainContext* /*asked*/)
{
    using Setup = void (*)(DBusConnection*, GMainContext*);
    static const auto librarySetup =
        reinterpret_cast<Setup>(dlsym(RTLD_NEXT, "atspi_dbus_connection_setup_with_g_main"));
    librarySetup(connection, murvel::atspiContext);
}

namespace murvel {

bool AtspiAccessibility::startLibrary()
{
    // The library starts once, on its thread. Starting connects to the accessibility bus and may ask the X
    // server for its address, so it is awaited for a bounded time: a start not done by then leaves the
    // library unavailable to this caller, and a later one finds it done.
    static const std::shared_future<bool> started = [] {
        auto ready = std::make_shared<std::promise<bool>>();
        thread().post([ready] {
            if (atspi_init() < 0) {
                ready->set_value(false);
                return;
            }
            atspi_set_main_context(atspiContext);
            atspi_set_timeout(kMessagingTimeoutMs, kMessagingTimeoutMs);
            listenForFocus();
            AtspiAccessible* desktop = atspi_get_desktop(0);
            if (desktop)
                g_object_unref(desktop);
            ready->set_value(desktop != nullptr);
        });
        return ready->get_future().share();
    }();
    constexpr std::chrono::seconds startLimit{5}; // a busy machine's bus may take seconds to answer
    if (started.wait_for(startLimit) != std::future_status::ready) {
        qCWarning(lcInsertion, "the accessibility library did not start in time; text fields cannot be found for now");
        return false;
    }
    return started.get();
}

AtspiAccessibility::AtspiAccessibility(std::function<std::optional<qint64>()> activeProcess)
    : m_activeProcess(std::move(activeProcess)), m_available(startLibrary())
{
}

QCoro::Task<AXReply<AccessibleElement>> AtspiAccessibility::focusedElement()
{
    // Not knowing which application is in front (a busy X server) is no answer, unlike nothing in front.
    const auto processID = m_activeProcess();
    if (!processID) {
        qCDebug(lcInsertion, "focus not read: the window system did not tell in time which application is in front");
        co_return AXReply<AccessibleElement>{ax::cannotComplete, std::nullopt};
    }
    co_return co_await focusedElementOfApplication(*processID);
}

QCoro::Task<AXReply<AccessibleElement>> AtspiAccessibility::focusedElementOfApplication(qint64 processID)
{
    // A walk of a large tree on a busy machine can outlast the answer limit: asked again, the application's
    // focus is what the walk remembered.
    co_return co_await ask(AXReply<AccessibleElement>{ax::cannotComplete, std::nullopt},
                           [processID] { return focusOfApplication(processID); });
}

QCoro::Task<std::optional<qint64>> AtspiAccessibility::processOf(AccessibleElement element)
{
    co_return co_await ask(std::optional<qint64>(), [element]() -> std::optional<qint64> {
        const qint64 processID = processOfSource(unwrap(element));
        return processID > 0 ? std::optional<qint64>(processID) : std::nullopt;
    });
}

QCoro::Task<AXReply<QString>> AtspiAccessibility::role(AccessibleElement element)
{
    co_return co_await ask(AXReply<QString>{ax::cannotComplete, std::nullopt}, [element]() -> AXReply<QString> {
        const auto role = roleOf(element);
        if (!role)
            return {ax::cannotComplete, std::nullopt};
        return {ax::success, roleName(*role)};
    });
}

QCoro::Task<AXReply<QString>> AtspiAccessibility::subrole(AccessibleElement element)
{
    co_return co_await ask(AXReply<QString>{ax::cannotComplete, std::nullopt}, [element]() -> AXReply<QString> {
        const auto role = roleOf(element);
        if (!role)
            return {ax::cannotComplete, std::nullopt};
        if (*role == ATSPI_ROLE_PASSWORD_TEXT)
            return {ax::success, QString::fromLatin1(ax::secureTextFieldSubrole)};
        return {ax::noValue, std::nullopt};
    });
}

QCoro::Task<AXReply<bool>> AtspiAccessibility::isEditable(AccessibleElement element)
{
    co_return co_await ask(AXReply<bool>{ax::cannotComplete, std::nullopt}, [element]() -> AXReply<bool> {
        const auto role = roleOf(element);
        if (!role)
            return {ax::cannotComplete, std::nullopt};
        const auto set = askStates(unwrap(element), kMessagingTimeoutMs);
        if (!set || !*set)
            return {ax::cannotComplete, std::nullopt};
        // The library answers a made-up set for an object it has given up on; it says nothing of the field.
        const bool gone = atspi_state_set_contains(*set, ATSPI_STATE_DEFUNCT);
        const bool editable = atspi_state_set_contains(*set, ATSPI_STATE_EDITABLE);
        const bool readOnly = atspi_state_set_contains(*set, ATSPI_STATE_READ_ONLY);
        g_object_unref(*set);
        if (gone)
            return {ax::cannotComplete, std::nullopt};
        if (readOnly) // Qt keeps EDITABLE on a read-only field and says READ_ONLY
            return {ax::success, false};
        if (holdsText(*role)) // a terminal takes typed text without calling itself editable
            return {ax::success, editable || *role == ATSPI_ROLE_TERMINAL};
        // Toolkits that show an editor as a plain container (KWrite's view is a filler) say nothing here.
        return {ax::noValue, std::nullopt};
    });
}

QCoro::Task<int> AtspiAccessibility::setFocused(AccessibleElement element)
{
    co_return co_await ask(ax::cannotComplete, [element] {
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
