#pragma once

#include "platform/x11/X11Connection.h"

#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <optional>

namespace murvel {

// Whether an XEmbed system tray runs on this X screen: someone owns the manager selection
// _NET_SYSTEM_TRAY_S<screen>. Follows the selection's owner through XFixes events on a connection of
// its own, so that a tray that starts or goes away is noticed without asking again.
class X11TrayManagerWatch final : public QObject {
    Q_OBJECT
public:
    explicit X11TrayManagerWatch(QObject* parent = nullptr);

    bool isPresent() const { return m_present; }

signals:
    void presenceChanged();

private:
    void readEvents();
    void takeOwnerAnswer(void* reply);
    void setPresent(bool present);

    X11Connection m_x11;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    uint8_t m_xfixesEventBase = 0;
    std::optional<unsigned int> m_ownerQuestion; // the owner asked for and not yet answered
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_present = false;
};

} // namespace murvel
