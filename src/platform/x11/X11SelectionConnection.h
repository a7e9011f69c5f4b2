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
// are still answered while the service waits for an answer of its own.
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
    uint8_t xfixesEventBase() const { return m_xfixesEventBase; }
    // The largest property a single request can carry, in bytes.
    size_t maxPropertyBytes() const { return m_maxPropertyBytes; }

    // The selection this connection serves.
    xcb_atom_t selection() const { return m_selection; }
    bool servesClipboard() const { return m_selection == m_clipboard; }
    // Moves on with every change of the selection's owner the server has told us about, ours included.
    qint64 selectionChanges() const { return m_selectionChanges; }

    xcb_atom_t atom(const QString& name);
    QString atomName(xcb_atom_t atom);

    void setDispatcher(std::function<void(const xcb_generic_event_t&)> dispatcher) { m_dispatch = std::move(dispatcher); }
    // Hands every event that has arrived to the dispatcher.
    void dispatchPending();
    // Waits for the first event that matches, dispatching the others; absent at the deadline.
    Event waitFor(const EventMatch& match, Deadline deadline);
    // A round trip, after which every event the server sent before it has been dispatched.
    bool sync();

    // A real server time, from a property change on our window.
    std::optional<xcb_timestamp_t> serverTime(Deadline deadline);
    xcb_window_t selectionOwner(xcb_atom_t selection);
    // The whole value of a property; absent when it does not exist.
    std::optional<Property> readProperty(xcb_window_t window, xcb_atom_t property);
    void writeProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, int format, const QByteArray& data);

private:
    X11SelectionConnection(std::unique_ptr<X11Connection> connection, xcb_window_t window, uint8_t xfixesEventBase,
                           const QString& selection);
    void dispatch(const xcb_generic_event_t& event);

    std::unique_ptr<X11Connection> m_x11;
    xcb_connection_t* m_connection;
    xcb_window_t m_window;
    uint8_t m_xfixesEventBase;
    size_t m_maxPropertyBytes;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    qint64 m_selectionChanges = 0;
    std::function<void(const xcb_generic_event_t&)> m_dispatch = [](const xcb_generic_event_t&) {};
    QHash<QString, xcb_atom_t> m_atoms;
    QHash<xcb_atom_t, QString> m_names;
};

} // namespace murvel
