#pragma once

#include "platform/AnalyticsClient.h"

#include <QByteArray>
#include <QJsonObject>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace murvel {

class Settings;

// Our own client for the PostHog service over libcurl. Captured events wait in a bounded queue
// and go to the service's batch endpoint from a thread of the client's own, when enough are
// queued, at every interval and on flush. Transfers are HTTPS only, with certificate checks, no
// redirects and no cookies. The anonymous distinct id and the opt-out live in the user defaults.
class PostHogClient final : public AnalyticsClient {
public:
    struct Transport {
        // Certificate authorities to trust instead of the system's (tests bring their own).
        QString caFile;
        // How long flush waits for the queue to leave; it is called as the process quits.
        std::chrono::milliseconds flushWait = std::chrono::seconds(3);
    };

    static const QString distinctIdKey;
    static const QString optOutKey;

    PostHogClient(Configuration configuration, Settings& state);
    PostHogClient(Configuration configuration, Settings& state, Transport transport);
    // Abandons a transfer in progress.
    ~PostHogClient() override;

    bool isOptedOut() const override { return m_optedOut; }
    void capture(const QString& event, const QVariantMap& properties) override;
    // Blocks until what was queued has been sent or has failed, at most Transport::flushWait.
    void flush() override;

    QString distinctId() const { return m_distinctId; }

private:
    enum class Delivery { sent, retryLater, refused };

    void run();
    bool shouldWake() const;
    bool sendQueued(std::unique_lock<std::mutex>& lock);
    void requeueInFlight();
    Delivery post(const QByteArray& body);
    QByteArray batchBody(const std::deque<QJsonObject>& events) const;

    const Configuration m_configuration;
    const Transport m_transport;
    const QUrl m_endpoint;
    const QString m_distinctId;
    const bool m_optedOut;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_passDone;
    std::deque<QJsonObject> m_queue;
    std::deque<QJsonObject> m_inFlight;
    // Flush requests made, and the last one a finished sending pass answered.
    long m_flushRequested = 0;
    long m_flushAnswered = 0;
    // After a failed pass, a full queue waits for the next interval or flush.
    bool m_backingOff = false;
    bool m_stopping = false;
    std::atomic<bool> m_abort{false};
    std::thread m_worker;
};

} // namespace murvel
