#pragma once

#include "platform/x11/X11Connection.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

namespace murvel {

// A selection service's own X connection and window, used from the service thread only.
// Events that a wait is not looking for go to the dispatcher, so that requests from other clients
// are still answered while the service waits for an answer of its own. Every answer of the server is
// awaited for a bounded time, so that a busy server delays the service but never stops it.
class X11SelectionConnection {
public:
    using Clock = std::chrono::steady_clock;
    using Deadline = Clock::time_point;
    using Event = XcbReply<xcb_generic_event_t>;
    using EventMatch = std::function<bool(const xcb_generic_event_t&)>;

    struct Property {
        xcb_atom_t type = XCB_ATOM_NONE;
        int format = 8;
        QByteArray data;
    };

    // How long one answer of the server may take.
    static constexpr std::chrono::milliseconds replyLimit{1000};
    // Events handled in a row before anything else gets a turn, so that a flood of them holds nothing up for long.
    static constexpr int eventBatch = 64;

    // A connection serving `selection` ("CLIPBOARD" or "PRIMARY"). Absent when there is no X display or it
    // lacks the XFixes extension.
    static std::unique_ptr<X11SelectionConnection> open(const QString& selection);
    ~X11SelectionConnection();
    X11SelectionConnection(const X11SelectionConnection&) = delete;
    X11SelectionConnection& operator=(const X11SelectionConnection&) = delete;

    xcb_connection_t* xcb() const { return m_connection; }
    xcb_window_t window() const { return m_window; }
    int fileDescriptor() const { return xcb_get_file_descriptor(m_connection); }
    bool broken() const { return xcb_connection_has_error(m_connection) != 0; }
    // The client that created `window`: all the windows of one client share the bits above the resource mask.
    uint32_t clientOf(xcb_window_t window) const { return window & ~xcb_get_setup(m_connection)->resource_id_mask; }
    uint8_t xfixesEventBase() const { return m_xfixesEventBase; }
    // The largest property we write in a single request, in bytes.
    size_t maxPropertyBytes() const { return m_maxPropertyBytes; }
    // The largest request the server takes, in bytes: more than this in one property is not a well-behaved
    // owner's answer, which would have sent it incrementally.
    size_t maxRequestBytes() const { return m_maxRequestBytes; }

    // The selection this connection serves.
    xcb_atom_t selection() const { return m_selection; }
    bool servesClipboard() const { return m_selection == m_clipboard; }
    // Moves on with every change of the selection's owner the server has told us about, ours included.
    qint64 selectionChanges() const { return m_selectionChanges; }

    // The processes of other clients, asked and answered as X11Connection does; the answer is awaited for
    // one reply's time.
    xcb_res_query_client_ids_cookie_t askProcessesOfClients(const QList<uint32_t>& resources) const
    {
        return m_x11->askProcessesOfClients(resources);
    }
    std::optional<QHash<uint32_t, qint64>> processesOfClients(xcb_res_query_client_ids_cookie_t question) const
    {
        return m_x11->processesOfClients(question, Clock::now() + replyLimit);
    }

    xcb_atom_t atom(const QString& name);
    QString atomName(xcb_atom_t atom);

    void setDispatcher(std::function<void(const xcb_generic_event_t&)> dispatcher) { m_dispatch = std::move(dispatcher); }
    // Hands events that have arrived to the dispatcher, at most `limit` of them; true when it stopped at the
    // limit, with more perhaps waiting.
    bool dispatchPending(int limit);
    // Waits for the first event that matches, dispatching the others, and those of `alongside` when given;
    // absent at the deadline.
    Event waitFor(const EventMatch& match, Deadline deadline, X11SelectionConnection* alongside = nullptr);
    // Hands the events that have been read to the dispatcher, without reading more.
    void dispatchQueued();
    // A round trip, after which every event the server sent before it has been dispatched; what comes
    // after it is left for later.
    bool sync();

    // A real server time, from a property change on our window.
    std::optional<xcb_timestamp_t> serverTime(Deadline deadline);
    // Absent when the server does not answer in time.
    std::optional<xcb_window_t> selectionOwner(xcb_atom_t selection);
    // Waits until the server tells of the change of the selection's owner to `owner` with `time`, and counts it:
    // true then. False when it tells first of a change made with a later time, which refuses ours; absent
    // when it tells neither by the deadline. Events of `alongside` are dispatched meanwhile.
    std::optional<bool> awaitOwnerChange(xcb_window_t owner, xcb_timestamp_t time, Deadline deadline,
                                         X11SelectionConnection* alongside);
    // The whole value of a property; absent when it does not exist or is longer than `maxBytes`.
    std::optional<Property> readProperty(xcb_window_t window, xcb_atom_t property, size_t maxBytes = SIZE_MAX);
    void writeProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, int format, const QByteArray& data);

private:
    X11SelectionConnection(std::unique_ptr<X11Connection> connection, xcb_window_t window, uint8_t xfixesEventBase,
                           const QString& selection);
    void dispatch(const xcb_generic_event_t& event);
    template <typename T, typename Cookie>
    XcbReply<T> reply(Cookie cookie)
    {
        return replyWithin<T>(m_connection, cookie, replyLimit);
    }

    std::unique_ptr<X11Connection> m_x11;
    xcb_connection_t* m_connection;
    xcb_window_t m_window;
    uint8_t m_xfixesEventBase;
    size_t m_maxPropertyBytes;
    size_t m_maxRequestBytes;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    qint64 m_selectionChanges = 0;
    std::function<void(const xcb_generic_event_t&)> m_dispatch = [](const xcb_generic_event_t&) {};
    QHash<QString, xcb_atom_t> m_atoms;
    QHash<xcb_atom_t, QString> m_names;
};

} // namespace murvel
