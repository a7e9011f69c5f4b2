#include "BuildConfig.h"
#include "common/AppAnalytics.h"
#include "fakes/FakeAnalyticsClient.h"
#include "fakes/FakeClock.h"
#include "fakes/MemorySettings.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <limits>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

const QString validToken = QStringLiteral("phc_abcdefghijk");
const QString validHost = QStringLiteral("https://eu.i.posthog.com");

TEST(AnalyticsConfiguration, AcceptsOnlyAPublicTokenAndABareHttpsHost)
{
    struct Row {
        const char* token;
        const char* host;
        bool accepted;
    };
    const Row rows[] = {
        {"phc_abcdefghijk", "https://eu.i.posthog.com", true},
        {"phc_abcdefghijk", "https://eu.i.posthog.com/", true},
        {"phc_abcdefghijk", "https://eu.i.posthog.com:8443", true},
        {"  phc_abcdefghijk\n", "\thttps://eu.i.posthog.com \n", true},
        {"phc_ab-c_dé9", "https://eu.i.posthog.com", true},
        {"phc_漢字漢字漢字漢", "https://eu.i.posthog.com", true},
        {"phc_abcdef", "https://eu.i.posthog.com", false},
        {"phx_abcdefghijk", "https://eu.i.posthog.com", false},
        {"PHC_abcdefghijk", "https://eu.i.posthog.com", false},
        {"phc_abc.defghijk", "https://eu.i.posthog.com", false},
        {"phc_abc defghijk", "https://eu.i.posthog.com", false},
        {"", "https://eu.i.posthog.com", false},
        {"phc_abcdefghijk", "", false},
        {"phc_abcdefghijk", "http://eu.i.posthog.com", false},
        {"phc_abcdefghijk", "https://eu.i.posthog.com/capture", false},
        {"phc_abcdefghijk", "https://eu.i.posthog.com/?a=1", false},
        {"phc_abcdefghijk", "https://eu.i.posthog.com?", false},
        {"phc_abcdefghijk", "https://eu.i.posthog.com/#top", false},
        {"phc_abcdefghijk", "https://user@eu.i.posthog.com", false},
        {"phc_abcdefghijk", "https://user:secret@eu.i.posthog.com", false},
        {"phc_abcdefghijk", "https://eu.i.post hog.com", false},
        {"phc_abcdefghijk", "https://$(POSTHOG_HOST)", false},
        {"phc_abcdefghijk", "https://eu.i.posthog.com/$", false},
        {"phc_abcdefghijk", "https://", false},
        {"phc_abcdefghijk", "eu.i.posthog.com", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.token) + " | " + row.host);
        const auto configuration =
            AppAnalytics::readConfiguration(QString::fromUtf8(row.token), QString::fromUtf8(row.host));
        ASSERT_EQ(configuration.has_value(), row.accepted);
        if (configuration) {
            EXPECT_EQ(configuration->token, QString::fromUtf8(row.token).trimmed());
            EXPECT_EQ(configuration->host.scheme(), QStringLiteral("https"));
        }
    }
}

class Analytics : public ::testing::Test {
protected:
    std::unique_ptr<AppAnalytics> make(QString token = validToken, QString host = validHost)
    {
        return std::make_unique<AppAnalytics>(settings, token, host,
                                              [this](AnalyticsClient::Configuration configuration) {
                                                  ++clientsMade;
                                                  auto made = std::make_unique<FakeAnalyticsClient>(
                                                      std::move(configuration), optedOut);
                                                  client = made.get();
                                                  return made;
                                              });
    }

    // The one event sent since the last call, by name.
    QVariantMap takeOnly(const char* name)
    {
        EXPECT_NE(client, nullptr);
        if (!client || client->sent.size() != 1) {
            ADD_FAILURE() << "expected one event, got " << (client ? client->sent.size() : 0);
            return {};
        }
        AnalyticsEvent event = client->sent.front();
        client->sent.clear();
        EXPECT_EQ(event.name, QLatin1String(name));
        return event.properties;
    }

    std::unique_ptr<AppAnalytics> started()
    {
        auto analytics = make();
        analytics->start();
        client->sent.clear();
        return analytics;
    }

    MemorySettings settings;
    bool optedOut = false;
    int clientsMade = 0;
    FakeAnalyticsClient* client = nullptr;
};

TEST_F(Analytics, WithoutAValidConfigurationNoClientIsMadeAndEveryCallIsQuiet)
{
    auto analytics = make(QStringLiteral("phc_short"));
    analytics->start();
    analytics->start();
    analytics->track(AppAnalytics::Event::dictationStarted);
    analytics->flush();
    EXPECT_EQ(clientsMade, 0);
    EXPECT_FALSE(analytics->isEnabled());
    EXPECT_FALSE(settings.contains(QStringLiteral("MurvelAnalyticsHasStarted")));
}

TEST_F(Analytics, ClientIsConfiguredForBatchesAndTheHook)
{
    auto analytics = make(QStringLiteral(" ") + validToken, validHost + QStringLiteral("/"));
    analytics->start();
    ASSERT_NE(client, nullptr);
    const auto& configuration = client->configuration;
    EXPECT_EQ(configuration.projectToken, validToken);
    EXPECT_EQ(configuration.host, validHost + QStringLiteral("/"));
    EXPECT_EQ(configuration.flushAt, 20);
    EXPECT_EQ(configuration.flushInterval, 60s);
    EXPECT_EQ(configuration.maxQueueSize, 250);
    EXPECT_EQ(configuration.maxBatchSize, 50);
    EXPECT_EQ(configuration.requestTimeout, 10s);
    EXPECT_EQ(configuration.resourceTimeout, 30s);
    EXPECT_TRUE(configuration.beforeSend);
}

TEST_F(Analytics, FirstLaunchIsTrueUntilAnAppStartedEventWasHandedOver)
{
    // Opted out: nothing is sent and the first launch is still to come.
    optedOut = true;
    auto off = make();
    off->start();
    EXPECT_FALSE(off->isEnabled());
    EXPECT_TRUE(client->sent.empty());
    EXPECT_FALSE(settings.contains(QStringLiteral("MurvelAnalyticsHasStarted")));

    optedOut = false;
    for (bool expected : {true, false}) {
        auto analytics = make();
        int enabledChanges = 0;
        QObject::connect(analytics.get(), &AppAnalytics::isEnabledChanged, [&] { ++enabledChanges; });
        analytics->start();
        EXPECT_TRUE(analytics->isEnabled());
        EXPECT_EQ(enabledChanges, 1);
        EXPECT_EQ(takeOnly("app_started").value(QStringLiteral("first_launch")), QVariant(expected));
        EXPECT_EQ(settings.boolValue(QStringLiteral("MurvelAnalyticsHasStarted")), true);
    }
}

TEST_F(Analytics, SecondStartMakesNoSecondClientNorEvent)
{
    auto analytics = make();
    analytics->start();
    analytics->start();
    EXPECT_EQ(clientsMade, 1);
    EXPECT_EQ(client->sent.size(), 1u);
}

TEST_F(Analytics, EveryEventCarriesTheCommonPropertiesAndNothingElse)
{
    auto analytics = started();
    analytics->track(AppAnalytics::Event::dictationStarted,
                     {{QStringLiteral("schema_version"), 7},
                      {QStringLiteral("app_version"), QStringLiteral("9.9")},
                      {QStringLiteral("text"), QStringLiteral("dictated words")},
                      {QStringLiteral("$lib"), QStringLiteral("client")}});
    const QVariantMap sent = takeOnly("dictation_started");
    EXPECT_EQ(sent.value(QStringLiteral("schema_version")), QVariant(2));
    EXPECT_EQ(sent.value(QStringLiteral("app_version")), QVariant(QString::fromUtf8(build::version)));
    EXPECT_EQ(sent.value(QStringLiteral("app_build")), QVariant(QString::fromUtf8(build::buildNumber)));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+$"))
                    .match(sent.value(QStringLiteral("os_version")).toString())
                    .hasMatch());
    EXPECT_EQ(sent.value(QStringLiteral("$process_person_profile")), QVariant(false));
    EXPECT_FALSE(sent.contains(QStringLiteral("text")));
    EXPECT_FALSE(sent.contains(QStringLiteral("$lib")));
    EXPECT_FALSE(sent.contains(QStringLiteral("voice_pack")));
    EXPECT_EQ(sent.size(), 5);
}

TEST_F(Analytics, VoicePackIsAddedOnlyWhenTheCallerGaveNone)
{
    auto analytics = started();
    int changes = 0;
    QObject::connect(analytics.get(), &AppAnalytics::voicePackChanged, [&] { ++changes; });
    analytics->setVoicePack(VoicePackSize::standard);
    analytics->setVoicePack(VoicePackSize::standard);
    EXPECT_EQ(changes, 1);

    analytics->track(AppAnalytics::Event::dictationStarted);
    EXPECT_EQ(takeOnly("dictation_started").value(QStringLiteral("voice_pack")), QVariant(QStringLiteral("standard")));
    analytics->modelDownloadStarted(VoicePackSize::light);
    EXPECT_EQ(takeOnly("model_download_started").value(QStringLiteral("voice_pack")),
              QVariant(QStringLiteral("light")));
    analytics->setVoicePack(std::nullopt);
    analytics->track(AppAnalytics::Event::dictationStartFailed);
    EXPECT_FALSE(takeOnly("dictation_start_failed").contains(QStringLiteral("voice_pack")));
}

TEST_F(Analytics, SecondsAreRoundedToOneDecimal)
{
    struct Row {
        double seconds;
        double sent;
    };
    const Row rows[] = {
        {2.25, 2.3},
        {0.04, 0.0},
        {0.05, 0.1},
        {12.349, 12.3},
        {-0.5, 0.0},
        {-3, 0.0},
        {std::numeric_limits<double>::infinity(), 0.0},
        {-std::numeric_limits<double>::infinity(), 0.0},
        {std::numeric_limits<double>::quiet_NaN(), 0.0},
    };
    auto analytics = started();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        analytics->modelLoadFinished(VoicePackSize::light, AppAnalytics::LoadTrigger::switch_,
                                     AppAnalytics::ModelResult::failed, row.seconds);
        const QVariantMap sent = takeOnly("model_load_finished");
        EXPECT_DOUBLE_EQ(sent.value(QStringLiteral("duration_seconds")).toDouble(), row.sent);
        EXPECT_EQ(sent.value(QStringLiteral("trigger")), QVariant(QStringLiteral("switch")));
        EXPECT_EQ(sent.value(QStringLiteral("result")), QVariant(QStringLiteral("failed")));
    }
    analytics->modelDownloadFinished(VoicePackSize::standard, AppAnalytics::ModelResult::cancelled, 1.96);
    const QVariantMap download = takeOnly("model_download_finished");
    EXPECT_DOUBLE_EQ(download.value(QStringLiteral("duration_seconds")).toDouble(), 2.0);
    EXPECT_EQ(download.value(QStringLiteral("result")), QVariant(QStringLiteral("cancelled")));
    EXPECT_EQ(download.value(QStringLiteral("voice_pack")), QVariant(QStringLiteral("standard")));
}

TEST_F(Analytics, DictationFinishedCarriesOptionalKeysOnlyWhenGiven)
{
    auto analytics = started();
    analytics->dictationFinished(DictationResult::noSpeech, std::nullopt, std::nullopt, 1.04, 2.36);
    QVariantMap sent = takeOnly("dictation_finished");
    EXPECT_EQ(sent.value(QStringLiteral("result")), QVariant(QStringLiteral("no_speech")));
    EXPECT_DOUBLE_EQ(sent.value(QStringLiteral("recording_seconds")).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(sent.value(QStringLiteral("duration_seconds")).toDouble(), 2.4);
    EXPECT_FALSE(sent.contains(QStringLiteral("recognized_characters")));
    EXPECT_FALSE(sent.contains(QStringLiteral("finalization_seconds")));

    analytics->dictationFinished(DictationResult::pasteRequested, -3, 0.25, 1, 2);
    sent = takeOnly("dictation_finished");
    EXPECT_EQ(sent.value(QStringLiteral("recognized_characters")), QVariant(0));
    EXPECT_DOUBLE_EQ(sent.value(QStringLiteral("finalization_seconds")).toDouble(), 0.3);
}

TEST_F(Analytics, DictationResultsGoOutUnderTheirWireNames)
{
    const std::pair<DictationResult, const char*> rows[] = {
        {DictationResult::pasteRequested, "paste_requested"},
        {DictationResult::retained, "retained"},
        {DictationResult::interrupted, "interrupted"},
        {DictationResult::cancelled, "cancelled"},
        {DictationResult::targetChanged, "target_changed"},
        {DictationResult::accidental, "accidental"},
        {DictationResult::noSpeech, "no_speech"},
        {DictationResult::emptyResult, "empty_result"},
        {DictationResult::transcriptionFailed, "transcription_failed"},
        {DictationResult::insertionFailed, "insertion_failed"},
    };
    auto analytics = started();
    for (const auto& [result, name] : rows) {
        analytics->dictationFinished(result, 4, std::nullopt, 1, 1);
        EXPECT_EQ(takeOnly("dictation_finished").value(QStringLiteral("result")), QVariant(QString::fromLatin1(name)));
    }
}

TEST(AnalyticsHook, DropsUnknownEventsAndAnonymousIdsThatAreNotUuids)
{
    struct Row {
        const char* name;
        const char* distinctId;
        bool kept;
    };
    const Row rows[] = {
        {"dictation_finished", "0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"app_started", "0F8FAD5B-D9CB-469F-A165-70867728950E", true},
        {"model_load_finished", "00000000-0000-0000-0000-000000000000", true},
        {"$pageview", "0f8fad5b-d9cb-469f-a165-70867728950e", false},
        {"$exception", "0f8fad5b-d9cb-469f-a165-70867728950e", false},
        {"Dictation_Finished", "0f8fad5b-d9cb-469f-a165-70867728950e", false},
        {"app_started", "{0f8fad5b-d9cb-469f-a165-70867728950e}", false},
        {"app_started", "user@example.com", false},
        {"app_started", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.distinctId);
        const auto event = AppAnalytics::sanitize(
            {QString::fromUtf8(row.name), QString::fromUtf8(row.distinctId), {{QStringLiteral("result"), 1}}});
        EXPECT_EQ(event.has_value(), row.kept);
    }
}

TEST(AnalyticsHook, KeepsTheTwelveAllowedPropertiesAndForbidsPersonProfiles)
{
    const QStringList allowed = {
        QStringLiteral("schema_version"),     QStringLiteral("app_version"),          QStringLiteral("app_build"),
        QStringLiteral("os_version"),         QStringLiteral("first_launch"),         QStringLiteral("result"),
        QStringLiteral("recognized_characters"), QStringLiteral("duration_seconds"), QStringLiteral("recording_seconds"),
        QStringLiteral("finalization_seconds"), QStringLiteral("voice_pack"),       QStringLiteral("trigger"),
    };
    QVariantMap properties;
    for (const QString& key : allowed)
        properties.insert(key, key);
    for (const char* extra : {"$process_person_profile", "$set", "$lib", "$ip", "distinct_id", "text", "file"})
        properties.insert(QString::fromLatin1(extra), true);

    const auto event = AppAnalytics::sanitize(
        {QStringLiteral("app_started"), QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"), properties});
    ASSERT_TRUE(event.has_value());
    QStringList expected = allowed;
    expected.append(QStringLiteral("$process_person_profile"));
    expected.sort();
    EXPECT_EQ(event->properties.keys(), expected);
    EXPECT_EQ(event->properties.value(QStringLiteral("$process_person_profile")), QVariant(false));
    EXPECT_EQ(event->properties.value(QStringLiteral("trigger")), QVariant(QStringLiteral("trigger")));
}

TEST_F(Analytics, FlushReachesTheClientOnlyOnceOneExists)
{
    auto analytics = make();
    analytics->flush();
    analytics->start();
    analytics->flush();
    EXPECT_EQ(client->flushes, 1);
}

TEST(AnalyticsDurations, SecondsSinceCountsOnTheGivenClock)
{
    FakeClock clock;
    const auto startedAt = clock.now();
    EXPECT_DOUBLE_EQ(AppAnalytics::secondsSince(startedAt, clock), 0.0);
    clock.advance(1500ms + 250us);
    EXPECT_DOUBLE_EQ(AppAnalytics::secondsSince(startedAt, clock), 1.50025);
}

} // namespace
} // namespace murvel::test
