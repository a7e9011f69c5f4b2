#include "platform/qt/QtSystemTray.h"

#include <QSystemTrayIcon>

namespace murvel {
namespace {
constexpr auto checkInterval = std::chrono::seconds(2);
}

QtSystemTray::QtSystemTray(QObject* parent)
    : SystemTray(parent), m_available(QSystemTrayIcon::isSystemTrayAvailable())
{
    connect(&m_timer, &QTimer::timeout, this, &QtSystemTray::check);
    m_timer.start(checkInterval);
}

void QtSystemTray::check()
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available == m_available)
        return;
    m_available = available;
    emit availabilityChanged();
}

} // namespace murvel
