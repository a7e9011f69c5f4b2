#include "platform/qt/StatusNotifierHostWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace murvel {

namespace {

const QString service = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString path = QStringLiteral("/StatusNotifierWatcher");
// Answered at start-up on the GUI thread: the bus must answer quickly.
constexpr int kBusTimeoutMs = 500;

QDBusMessage hostRegisteredQuery()
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    message << service << QStringLiteral("IsStatusNotifierHostRegistered");
    // No watcher is started for this question: only a running one counts.
    message.setAutoStartService(false);
    return message;
}

bool isTrue(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariant value = qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
    return value.typeId() == QMetaType::Bool && value.toBool();
}

} // namespace

StatusNotifierHostWatch::StatusNotifierHostWatch(QObject* parent)
    : QObject(parent)
    , m_service(service, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForOwnerChange)
    , m_present(hostRegisteredNow())
{
    connect(&m_service, &QDBusServiceWatcher::serviceOwnerChanged, this, &StatusNotifierHostWatch::ask);
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const QString& signal : {QStringLiteral("StatusNotifierHostRegistered"), QStringLiteral("StatusNotifierHostUnregistered")})
        bus.connect(service, path, service, signal, this, SLOT(ask()));
}

bool StatusNotifierHostWatch::hostRegisteredNow()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && isTrue(bus.call(hostRegisteredQuery(), QDBus::Block, kBusTimeoutMs));
}

void StatusNotifierHostWatch::ask()
{
    auto* answer = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(hostRegisteredQuery(), kBusTimeoutMs), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, answer] {
        answer->deleteLater();
        setPresent(isTrue(answer->reply()));
    });
}

void StatusNotifierHostWatch::setPresent(bool present)
{
    if (present == m_present)
        return;
    m_present = present;
    emit presenceChanged();
}

} // namespace murvel
