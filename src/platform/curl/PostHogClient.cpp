#include "platform/curl/PostHogClient.h"

#include "BuildConfig.h"
#include "platform/Settings.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <curl/curl.h>

namespace murvel {

const QString PostHogClient::distinctIdKey = QStringLiteral("PostHogDistinctId");
const QString PostHogClient::optOutKey = QStringLiteral("PostHogOptOut");

namespace {

QString storedOrNewDistinctId(Settings& state)
{
    const QString stored = state.stringValue(PostHogClient::distinctIdKey).value_or(QString());
    const QUuid parsed = QUuid::fromString(stored);
    if (!parsed.isNull() && parsed.toString(QUuid::WithoutBraces) == stored.toLower())
        return stored;
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces);
    state.setValue(PostHogClient::distinctIdKey, fresh);
    return fresh;
}

long wholeSecondsAtLeastOne(std::chrono::milliseconds duration)
{
    return std::max<long>(1, std::chrono::ceil<std::chrono::seconds>(duration).count());
}

size_t discardBody(char*, size_t size, size_t count, void*)
{
    return size * count;
}

int abortWhenAsked(void* abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<std::atomic<bool>*>(abort)->load() ? 1 : 0;
}

} // namespace

PostHogClient::PostHogClient(Configuration configuration, Settings& state)
    : PostHogClient(std::move(configuration), state, Transport{})
{
}

PostHogClient::PostHogClient(Configuration configuration, Settings& state, Transport transport)
    : m_configuration(std::move(configuration))
    , m_transport(std::move(transport))
    , m_endpoint(QUrl(m_configuration.host).resolved(QUrl(QStringLiteral("batch/"))))
    , m_distinctId(storedOrNewDistinctId(state))
    , m_optedOut(state.boolValue(optOutKey).value_or(false))
{
    static const bool curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!m_optedOut && curlReady)
        m_worker = std::thread([this] { run(); });
}

PostHogClient::~PostHogClient()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_abort = true;
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void PostHogClient::capture(const QString& event, const QVariantMap& properties)
{
    if (m_optedOut || !m_worker.joinable())
        return;
    std::optional<AnalyticsEvent> outgoing = AnalyticsEvent{event, m_distinctId, properties};
    if (m_configuration.beforeSend)
        outgoing = m_configuration.beforeSend(std::move(*outgoing));
    if (!outgoing)
        return;

    QJsonObject json{
        {QStringLiteral("event"), outgoing->name},
        {QStringLiteral("distinct_id"), outgoing->distinctId},
        {QStringLiteral("properties"), QJsonObject::fromVariantMap(outgoing->properties)},
        {QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
    };
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(json));
    // A batch in flight is not counted: should it fail, it rejoins as the oldest and gives way first.
    while (m_queue.size() > size_t(m_configuration.maxQueueSize))
        m_queue.pop_front();
    if (shouldWake())
        m_wake.notify_all();
}

void PostHogClient::flush()
{
    std::unique_lock lock(m_mutex);
    if (!m_worker.joinable())
        return;
    const long request = ++m_flushRequested;
    m_wake.notify_all();
    m_passDone.wait_for(lock, m_transport.flushWait, [&] { return m_flushAnswered >= request || m_stopping; });
}

bool PostHogClient::shouldWake() const
{
    return m_stopping || m_flushRequested > m_flushAnswered
        || (!m_backingOff && m_queue.size() >= size_t(m_configuration.flushAt));
}

void PostHogClient::run()
{
    std::unique_lock lock(m_mutex);
    auto nextInterval = std::chrono::steady_clock::now() + m_configuration.flushInterval;
    while (!m_stopping) {
        m_wake.wait_until(lock, nextInterval, [&] { return shouldWake(); });
        if (m_stopping)
            break;
        if (std::chrono::steady_clock::now() >= nextInterval) {
            nextInterval = std::chrono::steady_clock::now() + m_configuration.flushInterval;
            m_backingOff = false;
        }
        const long answering = m_flushRequested;
        m_backingOff = !sendQueued(lock);
        m_flushAnswered = answering;
        m_passDone.notify_all();
    }
    m_passDone.notify_all();
}

// Sends batches until the queue is empty; answers false when one has to be tried again later.
bool PostHogClient::sendQueued(std::unique_lock<std::mutex>& lock)
{
    while (!m_queue.empty() && !m_stopping) {
        const size_t count = std::min(m_queue.size(), size_t(m_configuration.maxBatchSize));
        m_inFlight.assign(m_queue.begin(), m_queue.begin() + count);
        m_queue.erase(m_queue.begin(), m_queue.begin() + count);
        const QByteArray body = batchBody(m_inFlight);

        lock.unlock();
        const Delivery delivery = post(body);
        lock.lock();

        if (delivery == Delivery::retryLater) {
            requeueInFlight();
            return false;
        }
        // A refused batch would be refused again: it is dropped.
        m_inFlight.clear();
    }
    return true;
}

void PostHogClient::requeueInFlight()
{
    m_queue.insert(m_queue.begin(), m_inFlight.begin(), m_inFlight.end());
    m_inFlight.clear();
    while (m_queue.size() > size_t(m_configuration.maxQueueSize))
        m_queue.pop_front();
}

QByteArray PostHogClient::batchBody(const std::deque<QJsonObject>& events) const
{
    QJsonArray batch;
    for (const QJsonObject& event : events)
        batch.append(event);
    const QJsonObject body{
        {QStringLiteral("api_key"), m_configuration.projectToken},
        {QStringLiteral("historical_migration"), false},
        {QStringLiteral("batch"), batch},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

PostHogClient::Delivery PostHogClient::post(const QByteArray& body)
{
    CURL* curl = curl_easy_init();
    if (!curl)
        return Delivery::retryLater;
    const QByteArray url = m_endpoint.toEncoded();
    const QByteArray caFile = m_transport.caFile.toLocal8Bit();
    const QByteArray userAgent = QByteArrayLiteral("Murvel/") + build::version;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, userAgent.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_configuration.requestTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, wholeSecondsAtLeastOne(m_configuration.requestTimeout));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(m_configuration.resourceTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardBody);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenAsked);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_abort);

    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    if (result != CURLE_OK)
        return Delivery::retryLater;
    if (status >= 200 && status < 300)
        return Delivery::sent;
    if (status >= 500 || status == 429)
        return Delivery::retryLater;
    return Delivery::refused;
}

} // namespace murvel
