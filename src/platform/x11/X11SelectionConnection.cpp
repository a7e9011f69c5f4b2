#include "platform/x11/X11SelectionConnection.h"

#include <algorithm>
#include <poll.h>
#include <xcb/xfixes.h>

namespace murvel {

namespace {

const QString timestampProperty = QStringLiteral("_MURVEL_TIMESTAMP");

} // namespace

std::unique_ptr<X11SelectionConnection> X11SelectionConnection::open(const QString& selection)
{
    auto x11 = std::make_unique<X11Connection>();
    if (!x11->isConnected())
        return nullptr;
    xcb_connection_t* connection = x11->get();
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    const auto version = replyWithin<xcb_xfixes_query_version_reply_t>(
        connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), replyLimit);
    if (!xfixes || !xfixes->present || !version)
        return nullptr;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, x11->root(), -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const uint8_t xfixesEventBase = xfixes->first_event;
    return std::unique_ptr<X11SelectionConnection>(new X11SelectionConnection(std::move(x11), window, xfixesEventBase, selection));
}

X11SelectionConnection::X11SelectionConnection(std::unique_ptr<X11Connection> connection, xcb_window_t window,
                                               uint8_t xfixesEventBase, const QString& selection)
    : m_x11(std::move(connection)), m_connection(m_x11->get()), m_window(window), m_xfixesEventBase(xfixesEventBase)
{
    // Room for the request header, with a ceiling so that one chunk never hogs the server.
    m_maxRequestBytes = size_t(xcb_get_maximum_request_length(m_connection)) * 4;
    m_maxPropertyBytes = std::min<size_t>(m_maxRequestBytes - 64, 256 * 1024);
    m_clipboard = atom(QStringLiteral("CLIPBOARD"));
    m_selection = atom(selection);
    // Named now: a write asks the server's time while the GUI thread waits for it.
    atom(timestampProperty);
    xcb_xfixes_select_selection_input(m_connection, window, m_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(m_connection);
}

void X11SelectionConnection::dispatch(const xcb_generic_event_t& event)
{
    if (event.response_type == m_xfixesEventBase + XCB_XFIXES_SELECTION_NOTIFY
        && reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event).selection == m_selection)
        ++m_selectionChanges;
    m_dispatch(event);
}

X11SelectionConnection::~X11SelectionConnection()
{
    xcb_destroy_window(m_connection, m_window);
    xcb_flush(m_connection);
}

xcb_atom_t X11SelectionConnection::atom(const QString& name)
{
    if (auto it = m_atoms.find(name); it != m_atoms.end())
        return *it;
    const QByteArray utf8 = name.toUtf8();
    const auto answer =
        reply<xcb_intern_atom_reply_t>(xcb_intern_atom(m_connection, 0, uint16_t(utf8.size()), utf8.constData()));
    if (!answer)
        return XCB_ATOM_NONE;
    m_atoms.insert(name, answer->atom);
    m_names.insert(answer->atom, name);
    return answer->atom;
}

QString X11SelectionConnection::atomName(xcb_atom_t atom)
{
    if (auto it = m_names.find(atom); it != m_names.end())
        return *it;
    const auto answer = reply<xcb_get_atom_name_reply_t>(xcb_get_atom_name(m_connection, atom));
    if (!answer)
        return {};
    const QString name = QString::fromUtf8(xcb_get_atom_name_name(answer.get()), xcb_get_atom_name_name_length(answer.get()));
    m_names.insert(atom, name);
    m_atoms.insert(name, atom);
    return name;
}

bool X11SelectionConnection::dispatchPending(int limit)
{
    for (int dispatched = 0; dispatched < limit; ++dispatched) {
        Event event{xcb_poll_for_event(m_connection)};
        if (!event)
            return false;
        dispatch(*event);
    }
    return true;
}

X11SelectionConnection::Event X11SelectionConnection::waitFor(const EventMatch& match, Deadline deadline,
                                                              X11SelectionConnection* alongside)
{
    for (;;) {
        while (Event event{xcb_poll_for_event(m_connection)}) {
            if (match(*event))
                return event;
            dispatch(*event);
        }
        const bool more = alongside && alongside->dispatchPending(eventBatch);
        // Answers to the requests just dispatched go out together.
        xcb_flush(m_connection);
        if (alongside)
            xcb_flush(alongside->xcb());
        if (broken())
            return nullptr;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return nullptr;
        pollfd fds[2] = {{fileDescriptor(), POLLIN, 0}, {alongside ? alongside->fileDescriptor() : -1, POLLIN, 0}};
        ::poll(fds, 2, more ? 0 : int(left));
    }
}

bool X11SelectionConnection::sync()
{
    const auto answer = reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus(m_connection));
    dispatchQueued();
    return answer != nullptr;
}

void X11SelectionConnection::dispatchQueued()
{
    while (Event event{xcb_poll_for_queued_event(m_connection)})
        dispatch(*event);
}

std::optional<xcb_timestamp_t> X11SelectionConnection::serverTime(Deadline deadline)
{
    const xcb_atom_t property = atom(timestampProperty);
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, property, XCB_ATOM_INTEGER, 32, 0, nullptr);
    Event event = waitFor(
        [&](const xcb_generic_event_t& e) {
            if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto& notify = reinterpret_cast<const xcb_property_notify_event_t&>(e);
            return notify.window == m_window && notify.atom == property;
        },
        deadline);
    if (!event)
        return std::nullopt;
    return reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->time;
}

std::optional<xcb_window_t> X11SelectionConnection::selectionOwner(xcb_atom_t selection)
{
    const auto answer = reply<xcb_get_selection_owner_reply_t>(xcb_get_selection_owner(m_connection, selection));
    if (!answer)
        return std::nullopt;
    return answer->owner;
}

std::optional<bool> X11SelectionConnection::awaitOwnerChange(xcb_window_t owner, xcb_timestamp_t time, Deadline deadline,
                                                             X11SelectionConnection* alongside)
{
    using Notice = xcb_xfixes_selection_notify_event_t;
    // The server tells changes in the order it makes them: one made later than ours and told first means that
    // ours came too late to count. Server times wrap around; the difference tells which came first.
    const auto settles = [&](const xcb_generic_event_t& e) {
        const auto& notice = reinterpret_cast<const Notice&>(e);
        return e.response_type == m_xfixesEventBase + XCB_XFIXES_SELECTION_NOTIFY && notice.selection == m_selection
            && notice.subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER
            && ((notice.owner == owner && notice.selection_timestamp == time)
                || int32_t(notice.selection_timestamp - time) > 0);
    };
    Event event = waitFor(settles, deadline, alongside);
    if (!event)
        return std::nullopt;
    dispatch(*event);
    const auto& notice = reinterpret_cast<const Notice&>(*event);
    return notice.owner == owner && notice.selection_timestamp == time;
}

std::optional<X11SelectionConnection::Property> X11SelectionConnection::readProperty(xcb_window_t window, xcb_atom_t property,
                                                                                     size_t maxBytes)
{
    // In 32-bit units: no more than the limit at a time, and a piece of 4 MiB at most.
    const uint32_t piece = uint32_t(std::min<size_t>(maxBytes / 4 + 1, 1 << 20));
    Property result;
    uint32_t offset = 0;
    for (;;) {
        const auto answer = reply<xcb_get_property_reply_t>(
            xcb_get_property(m_connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, offset, piece));
        if (!answer || answer->type == XCB_ATOM_NONE)
            return std::nullopt;
        const int length = xcb_get_property_value_length(answer.get());
        if (size_t(result.data.size()) + size_t(length) + answer->bytes_after > maxBytes)
            return std::nullopt;
        result.type = answer->type;
        result.format = answer->format;
        result.data.append(static_cast<const char*>(xcb_get_property_value(answer.get())), length);
        if (answer->bytes_after == 0)
            return result;
        offset += uint32_t(length / 4);
    }
}

void X11SelectionConnection::writeProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, int format,
                                           const QByteArray& data)
{
    const int unit = std::max(format / 8, 1);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, property, type, uint8_t(format),
                        uint32_t(data.size() / unit), data.constData());
}

} // namespace murvel
