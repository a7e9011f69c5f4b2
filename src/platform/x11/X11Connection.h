#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <xcb/res.h>
#include <xcb/xcb.h>

namespace murvel {

// Replies from XCB are malloc'ed; this frees them.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// Waits for the reply to request `sequence` until `deadline`: null after it, or when the request failed; `late`,
// where given, tells the first (the server has not answered, which says nothing of the answer) from the second.
// A reply that comes later is dropped. Unlike xcb_wait_for_reply, a busy or stuck X server costs the caller no
// more than the time it allows. Works alongside a thread that reads the same connection's events.
// Waits for the reply to request `sequence` until `deadline`; false when it did not come by then, and it may then
// be asked for again. `reply` is null when the request failed.
bool awaitReply(xcb_connection_t* connection, unsigned int sequence, std::chrono::steady_clock::time_point deadline,
                void** reply);

void* waitForReply(xcb_connection_t* connection, unsigned int sequence, std::chrono::steady_clock::time_point deadline,
                   bool* late = nullptr);

template <typename T, typename Cookie>
XcbReply<T> replyBefore(xcb_connection_t* connection, Cookie cookie, std::chrono::steady_clock::time_point deadline,
                        bool* late = nullptr)
{
    return XcbReply<T>(static_cast<T*>(waitForReply(connection, cookie.sequence, deadline, late)));
}

// Whether every checked request without a reply succeeded, awaited until `deadline`; absent when the server
// did not answer in time (the requests may still succeed later).
std::optional<bool> requestsSucceeded(xcb_connection_t* connection, const std::vector<xcb_void_cookie_t>& cookies,
                                      std::chrono::steady_clock::time_point deadline);

template <typename T, typename Cookie>
XcbReply<T> replyWithin(xcb_connection_t* connection, Cookie cookie, std::chrono::milliseconds limit,
                        bool* late = nullptr)
{
    return replyBefore<T>(connection, cookie, std::chrono::steady_clock::now() + limit, late);
}

// A connection to the X server with the window queries several desktop layers share. The GUI thread asks
// them, so every answer is awaited for a short time only, as long as an accessibility query may take.
class X11Connection {
public:
    static constexpr std::chrono::milliseconds replyLimit{250};

    // Connects to $DISPLAY; isConnected() tells whether that worked.
    X11Connection();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    bool isConnected() const { return m_connection != nullptr; }
    xcb_connection_t* get() const { return m_connection; }
    xcb_window_t root() const { return m_root; }
    int screenNumber() const { return m_screenNumber; }

    // XCB_ATOM_NONE when the server did not answer, or not in time.
    xcb_atom_t atom(const char* name) const;
    // Asks the numbers of these atoms in one round trip, so that later questions need not ask them while the
    // server may be slow.
    void learnAtoms(std::initializer_list<const char*> names) const;
    // The window manager's active window, else the input focus; XCB_NONE when nothing has it, absent when
    // the server did not answer in time.
    std::optional<xcb_window_t> activeWindow() const;
    // The process of the client that made the window (the X server knows it for local clients; the
    // window's own claim is the fallback); 0 when unknown, absent when the server did not answer in time.
    std::optional<qint64> processOfWindow(xcb_window_t window) const;
    // Asks the X-Resource extension for the process of each client that made one of `resources`, without
    // waiting: processesOfClients reads the answer.
    xcb_res_query_client_ids_cookie_t askProcessesOfClients(const QList<uint32_t>& resources) const;
    // The answer to that question, keyed by each client's first resource id; clients that had gone, and those
    // not on this computer, are missing (all of them without the extension). Absent when the server did not
    // answer before `deadline`.
    std::optional<QHash<uint32_t, qint64>> processesOfClients(xcb_res_query_client_ids_cookie_t question,
                                                             std::chrono::steady_clock::time_point deadline) const;
    // The instance and the class part of WM_CLASS; either is empty when the window does not give it.
    std::pair<QString, QString> windowClassHint(xcb_window_t window) const;
    // The class part of WM_CLASS, else its instance part.
    QString windowClass(xcb_window_t window) const;
    // The topmost managed window of the process, or XCB_NONE.
    xcb_window_t windowOfProcess(qint64 processID) const;
    // Whether another client holds the whole keyboard, as password prompts and screen lockers do.
    bool keyboardGrabbedByOther() const;

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    int m_screenNumber = 0;
    xcb_window_t m_unmappedWindow = XCB_NONE;
    mutable std::mutex m_atomsLock;
    mutable std::map<std::string, xcb_atom_t, std::less<>> m_atoms;
};

} // namespace murvel
