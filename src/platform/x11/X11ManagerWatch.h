#pragma once

#include "platform/x11/X11Connection.h"

#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <optional>

namespace murvel {

// Whether a manager of this X screen runs, such as an XEmbed system tray (_NET_SYSTEM_TRAY_S) or a compositor
// (_NET_WM_CM_S): someone owns the manager selection <prefix><screen>. Follows the selection's owner through
// XFixes events on a connection of its own, so that a manager that starts or goes away is noticed without
// asking again, and asking costs no round trip.
class X11ManagerWatch final : public QObject {
    Q_OBJECT
public:
    explicit X11ManagerWatch(const QByteArray& selectionPrefix, QObject* parent = nullptr);

    bool isConnected() const { return m_x11.isConnected(); }
    bool isPresent() const { return m_present; }

signals:
    void presenceChanged();

private:
    void readEvents();
    void takeOwnerAnswer(void* reply);
    void setPresent(bool present);

    X11Connection m_x11;
    QByteArray m_selectionName;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    uint8_t m_xfixesEventBase = 0;
    std::optional<unsigned int> m_ownerQuestion; // the owner asked for and not yet answered
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_present = false;
};

} // namespace murvel
