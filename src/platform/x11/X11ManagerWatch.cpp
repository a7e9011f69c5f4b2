#include "platform/x11/X11ManagerWatch.h"

#include "common/Log.h"

#include <cstring>
#include <xcb/xcbext.h>
#include <xcb/xfixes.h>

namespace murvel {

X11ManagerWatch::X11ManagerWatch(const QByteArray& selectionPrefix, QObject* parent)
    : QObject(parent), m_selectionName(selectionPrefix + QByteArray::number(m_x11.screenNumber()))
{
    if (!m_x11.isConnected())
        return;
    xcb_connection_t* connection = m_x11.get();
    bool late = false;
    const auto xfixes = replyWithin<xcb_query_extension_reply_t>(
        connection, xcb_query_extension(connection, uint16_t(std::strlen(xcb_xfixes_id.name)), xcb_xfixes_id.name),
        X11Connection::replyLimit, &late);
    if (late)
        qCWarning(lcDictationState) << "The X server did not answer in time;" << m_selectionName << "is not watched";
    if (!xfixes || !xfixes->present)
        return;
    m_xfixesEventBase = xfixes->first_event;
    // The server handles requests in order: it knows the version before the selection below, whenever it answers.
    xcb_discard_reply(connection,
                      xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION).sequence);
    m_selection = m_x11.atom(m_selectionName.constData());
    // Asked for the events first, so that a change between the two requests still arrives.
    xcb_xfixes_select_selection_input(connection, m_x11.root(), m_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    m_ownerQuestion = xcb_get_selection_owner(connection, m_selection).sequence;
    void* owner = nullptr;
    if (awaitReply(connection, *m_ownerQuestion, std::chrono::steady_clock::now() + X11Connection::replyLimit, &owner))
        takeOwnerAnswer(owner);
    else
        qCInfo(lcDictationState) << "The X server did not tell in time who owns" << m_selectionName
                                 << "; its answer is awaited";
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11ManagerWatch::readEvents);
    readEvents(); // what came in with the replies
}

void X11ManagerWatch::readEvents()
{
    xcb_connection_t* connection = m_x11.get();
    // The answer first: the events read with it that are older end where it stands, and the newer ones follow it.
    void* owner = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (m_ownerQuestion && xcb_poll_for_reply(connection, *m_ownerQuestion, &owner, &error)) {
        std::free(error);
        takeOwnerAnswer(owner);
    }
    while (const XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(connection)}) {
        if ((event->response_type & 0x7f) != m_xfixesEventBase + XCB_XFIXES_SELECTION_NOTIFY)
            continue;
        const auto& notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(*event);
        // A manager that closes or loses its window reports no owner.
        if (notify.selection == m_selection)
            setPresent(notify.owner != XCB_NONE);
    }
    if (xcb_connection_has_error(connection))
        m_notifier->setEnabled(false);
}

void X11ManagerWatch::takeOwnerAnswer(void* reply)
{
    const XcbReply<xcb_get_selection_owner_reply_t> owner(static_cast<xcb_get_selection_owner_reply_t*>(reply));
    m_ownerQuestion.reset();
    setPresent(owner && owner->owner != XCB_NONE);
}

void X11ManagerWatch::setPresent(bool present)
{
    if (present == m_present)
        return;
    m_present = present;
    emit presenceChanged();
}

} // namespace murvel
