#include "LoopbackHttpsServer.h"
#include "fakes/MemorySettings.h"
#include "platform/curl/PostHogClient.h"
#include "support/EventLoop.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <gtest/gtest.h>
#include <httplib.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

const QString token = QStringLiteral("phc_loopback_token");

class PostHogClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { certificate = new LoopbackCertificate; }
    static void TearDownTestSuite()
    {
        delete certificate;
        certificate = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(certificate->isValid()); }

    void serve(LoopbackHttpsServer::Answer answer = {})
    {
        server = std::make_unique<LoopbackHttpsServer>(*certificate, std::move(answer));
    }

    // Sends only when asked, unless a test says otherwise.
    AnalyticsClient::Configuration configuration() const
    {
        AnalyticsClient::Configuration c;
        c.projectToken = token;
        c.host = server->origin();
        c.flushInterval = 1h;
        c.requestTimeout = 5s;
        c.resourceTimeout = 10s;
        return c;
    }

    std::unique_ptr<PostHogClient> makeClient(AnalyticsClient::Configuration c,
                                              std::chrono::milliseconds flushWait = 10s)
    {
        return std::make_unique<PostHogClient>(std::move(c), settings,
                                               PostHogClient::Transport{certificate->certificateFile(), flushWait});
    }

    static void captureNumbered(AnalyticsClient& client, int from, int to)
    {
        for (int n = from; n < to; ++n)
            client.capture(QStringLiteral("counted"), {{QStringLiteral("n"), n}});
    }

    static QJsonObject body(const LoopbackHttpsServer::Received& request)
    {
        return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
    }

    // The "n" of every event the server accepted, in arrival order.
    std::vector<int> accepted() const
    {
        std::vector<int> numbers;
        for (const auto& request : server->received()) {
            if (request.status != 200)
                continue;
            for (const QJsonValue& event : body(request).value(QStringLiteral("batch")).toArray())
                numbers.push_back(event[QStringLiteral("properties")][QStringLiteral("n")].toInt());
        }
        return numbers;
    }

    static std::vector<int> range(int from, int to)
    {
        std::vector<int> numbers;
        for (int n = from; n < to; ++n)
            numbers.push_back(n);
        return numbers;
    }

    static LoopbackCertificate* certificate;
    std::unique_ptr<LoopbackHttpsServer> server;
    MemorySettings settings;
};

LoopbackCertificate* PostHogClientTest::certificate = nullptr;

TEST_F(PostHogClientTest, TwentyQueuedEventsLeaveAsOneBatchForTheProject)
{
    serve();
    auto client = makeClient(configuration());
    captureNumbered(*client, 0, 20);
    ASSERT_TRUE(waitUntil([&] { return accepted().size() == 20; }));

    const auto requests = server->received();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/batch/");
    const QJsonObject sent = body(requests[0]);
    EXPECT_EQ(sent.value(QStringLiteral("api_key")).toString(), token);
    const QJsonArray batch = sent.value(QStringLiteral("batch")).toArray();
    for (const QJsonValue& event : batch) {
        EXPECT_EQ(event[QStringLiteral("event")].toString(), QStringLiteral("counted"));
        EXPECT_EQ(event[QStringLiteral("distinct_id")].toString(), client->distinctId());
    }
    EXPECT_EQ(accepted(), range(0, 20));
    EXPECT_FALSE(QUuid::fromString(client->distinctId()).isNull());
}

TEST_F(PostHogClientTest, FlushSendsEverythingQueuedInBatchesOfAtMostFifty)
{
    serve();
    auto c = configuration();
    c.flushAt = 1000;
    auto client = makeClient(c);
    captureNumbered(*client, 0, 120);
    client->flush();

    std::vector<size_t> sizes;
    for (const auto& request : server->received())
        sizes.push_back(size_t(body(request).value(QStringLiteral("batch")).toArray().size()));
    EXPECT_EQ(sizes, (std::vector<size_t>{50, 50, 20}));
    EXPECT_EQ(accepted(), range(0, 120));
}

TEST_F(PostHogClientTest, EventsQueuedForLessThanTheIntervalLeaveWhenItEnds)
{
    serve();
    auto c = configuration();
    c.flushInterval = 200ms;
    auto client = makeClient(c);
    captureNumbered(*client, 0, 3);
    EXPECT_TRUE(waitUntil([&] { return accepted().size() == 3; }));
}

TEST_F(PostHogClientTest, UnavailableServiceLosesNothingWithinTheQueueBound)
{
    serve([](int index, const httplib::Request&, httplib::Response& response) {
        if (index == 0)
            response.status = 503;
    });
    auto client = makeClient(configuration());
    captureNumbered(*client, 0, 20);
    ASSERT_TRUE(waitUntil([&] { return !server->received().empty() && server->received()[0].status == 503; }));
    captureNumbered(*client, 20, 25);
    client->flush();
    EXPECT_EQ(accepted(), range(0, 25));
}

TEST_F(PostHogClientTest, BeyondTheQueueBoundTheOldestEventsGiveWay)
{
    serve([](int index, const httplib::Request&, httplib::Response& response) {
        if (index == 0)
            response.status = 500;
    });
    auto c = configuration();
    c.flushAt = 10;
    c.maxQueueSize = 30;
    auto client = makeClient(c);
    captureNumbered(*client, 0, 10);
    ASSERT_TRUE(waitUntil([&] { return !server->received().empty() && server->received()[0].status == 500; }));
    captureNumbered(*client, 10, 40);
    client->flush();
    EXPECT_EQ(accepted(), range(10, 40));
}

TEST_F(PostHogClientTest, OptedOutClientSendsNothing)
{
    serve();
    settings.setValue(PostHogClient::optOutKey, true);
    auto client = makeClient(configuration());
    EXPECT_TRUE(client->isOptedOut());
    captureNumbered(*client, 0, 45);
    client->flush();
    client.reset();
    EXPECT_TRUE(server->received().empty());
}

TEST_F(PostHogClientTest, StalledServerIsAbandonedAndTheBatchTriedAgain)
{
    serve([this](int index, const httplib::Request&, httplib::Response&) {
        if (index == 0)
            server->stall();
    });
    auto c = configuration();
    c.requestTimeout = 1s;
    c.resourceTimeout = 2s;
    auto client = makeClient(c);
    captureNumbered(*client, 0, 20);
    ASSERT_TRUE(waitUntil([&] { return server->received().size() == 1; }));
    // The first request never gets an answer: the retry is what delivers.
    client->flush();
    EXPECT_EQ(accepted(), range(0, 20));
    EXPECT_EQ(server->received()[0].status, 0);
}

TEST_F(PostHogClientTest, QuittingDuringAStalledTransferEndsWithinTheFlushWait)
{
    serve([this](int, const httplib::Request&, httplib::Response&) { server->stall(); });
    auto client = makeClient(configuration(), 500ms);
    captureNumbered(*client, 0, 20);
    ASSERT_TRUE(waitUntil([&] { return server->received().size() == 1; }));

    QElapsedTimer quitting;
    quitting.start();
    client->flush();
    client.reset();
    // Well below the transfer's own 10 s limits.
    EXPECT_LT(quitting.elapsed(), 5000);
}

TEST_F(PostHogClientTest, CookiesAndRedirectsAreIgnored)
{
    serve([](int index, const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie", "session=tracked; Path=/");
        if (index == 1) {
            response.status = 307;
            response.set_header("Location", "/elsewhere/");
        }
    });
    auto c = configuration();
    c.flushAt = 1000;
    auto client = makeClient(c);
    for (int round = 0; round < 3; ++round) {
        captureNumbered(*client, round, round + 1);
        client->flush();
    }
    const auto requests = server->received();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.path, "/batch/");
        EXPECT_EQ(request.cookie, "");
    }
    // The redirected batch is not followed nor sent again.
    EXPECT_EQ(accepted(), (std::vector<int>{0, 2}));
}

TEST_F(PostHogClientTest, HookDecidesWhatLeavesAndTheAnonymousIdIsKept)
{
    serve();
    auto c = configuration();
    c.flushAt = 1000;
    c.beforeSend = [](AnalyticsEvent event) -> std::optional<AnalyticsEvent> {
        if (event.name == QLatin1String("secret"))
            return std::nullopt;
        event.properties.remove(QStringLiteral("text"));
        return event;
    };
    QString firstId;
    {
        auto client = makeClient(c);
        firstId = client->distinctId();
        client->capture(QStringLiteral("secret"), {{QStringLiteral("n"), 1}});
        client->capture(QStringLiteral("counted"), {{QStringLiteral("n"), 2}, {QStringLiteral("text"), QStringLiteral("x")}});
        client->flush();
    }
    const auto requests = server->received();
    ASSERT_EQ(requests.size(), 1u);
    const QJsonArray batch = body(requests[0]).value(QStringLiteral("batch")).toArray();
    ASSERT_EQ(batch.size(), 1);
    EXPECT_EQ(batch[0][QStringLiteral("event")].toString(), QStringLiteral("counted"));
    EXPECT_FALSE(batch[0][QStringLiteral("properties")].toObject().contains(QStringLiteral("text")));

    EXPECT_EQ(makeClient(c)->distinctId(), firstId);
}

TEST_F(PostHogClientTest, UntrustedCertificateIsNeverSentTo)
{
    serve();
    auto client = std::make_unique<PostHogClient>(configuration(), settings,
                                                  PostHogClient::Transport{QString(), 10s});
    captureNumbered(*client, 0, 5);
    client->flush();
    EXPECT_TRUE(accepted().empty());
}

} // namespace
} // namespace murvel::test
