#pragma once

#include <QString>
#include <cstdlib>
#include <memory>
#include <utility>
#include <xcb/xcb.h>

namespace murvel {

// Replies from XCB are malloc'ed; this frees them.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// A connection to the X server with the window queries several desktop layers share.
class X11Connection {
public:
    // Connects to $DISPLAY; isConnected() tells whether that worked.
    X11Connection();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    bool isConnected() const { return m_connection != nullptr; }
    xcb_connection_t* get() const { return m_connection; }
    xcb_window_t root() const { return m_root; }
    int screenNumber() const { return m_screenNumber; }

    xcb_atom_t atom(const char* name) const;
    // The window manager's active window, else the input focus; XCB_NONE when nothing has it.
    xcb_window_t activeWindow() const;
    // The process of the client that made the window (the X server knows it for local clients; the
    // window's own claim is the fallback); 0 when unknown.
    qint64 processOfWindow(xcb_window_t window) const;
    // The instance and the class part of WM_CLASS; either is empty when the window does not give it.
    std::pair<QString, QString> windowClassHint(xcb_window_t window) const;
    // The class part of WM_CLASS, else its instance part.
    QString windowClass(xcb_window_t window) const;
    // The topmost managed window of the process, or XCB_NONE.
    xcb_window_t windowOfProcess(qint64 processID) const;
    // Whether another client holds the whole keyboard, as password prompts and screen lockers do. Asks by
    // taking the keyboard for an instant, which the focused window sees as a grab come and gone.
    bool keyboardGrabbedByOther() const;

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    int m_screenNumber = 0;
};

} // namespace murvel
