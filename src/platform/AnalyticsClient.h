#pragma once

#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace murvel {

// One usage event on its way to the analytics service.
struct AnalyticsEvent {
    QString name;
    // The client's anonymous identifier.
    QString distinctId;
    QVariantMap properties;
};

// A product-analytics client: queues captured events and sends them in batches on threads of its
// own, so callers never wait on the network.
class AnalyticsClient {
public:
    // Sees every outgoing event and answers the event to send, or none to drop it. Runs on
    // whichever thread the client captures on.
    using BeforeSend = std::function<std::optional<AnalyticsEvent>(AnalyticsEvent)>;

    struct Configuration {
        QString projectToken;
        // Absolute URL of the service host.
        QString host;
        // Sending starts once this many events are queued, or every flushInterval.
        int flushAt = 20;
        std::chrono::milliseconds flushInterval = std::chrono::seconds(60);
        // The oldest events give way beyond this many.
        int maxQueueSize = 250;
        int maxBatchSize = 50;
        // A request gives up after this long without progress, and after resourceTimeout in all.
        std::chrono::milliseconds requestTimeout = std::chrono::seconds(10);
        std::chrono::milliseconds resourceTimeout = std::chrono::seconds(30);
        BeforeSend beforeSend;
    };

    virtual ~AnalyticsClient() = default;

    virtual bool isOptedOut() const = 0;
    virtual void capture(const QString& event, const QVariantMap& properties) = 0;
    // Sends the queued events now.
    virtual void flush() = 0;
};

using AnalyticsClientFactory = std::function<std::unique_ptr<AnalyticsClient>(AnalyticsClient::Configuration)>;

} // namespace murvel
