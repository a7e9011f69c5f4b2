#include "LoopbackHttpsServer.h"
#include "app/Translations.h"
#include "RangeFileServer.h"
#include "fakes/FakeClock.h"
#include "fakes/MemorySettings.h"
#include "platform/curl/CurlTransfer.h"
#include "platform/feed/FeedUpdater.h"
#include "platform/feed/UpdatePrompt.h"
#include "support/EventLoop.h"
#include "support/SigningKey.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

class ScriptedPrompt final : public UpdatePrompt {
public:
    QCoro::Task<Choice> offer(UpdateItem item, std::stop_token) override
    {
        offers.push_back(item);
        co_return choice;
    }
    void inform(const QString& text) override { told.push_back(text); }

    Choice choice = Choice::install;
    std::vector<UpdateItem> offers;
    std::vector<QString> told;
};

// The application's side: answers as the test says and notes every call in order.
class RecordingDelegates final : public UpdaterDelegate, public UserDriverDelegate {
public:
    std::optional<UpdateError> mayPerformUpdateCheck() override
    {
        calls.push_back("may check");
        return refusal;
    }
    void didFindValidUpdate(const UpdateItem& item) override
    {
        calls.push_back("found " + item.displayVersionString.toStdString());
        found.push_back(item);
    }
    void willInstallUpdate(const UpdateItem&) override { calls.push_back("will install"); }
    bool shouldPostponeRelaunch(const UpdateItem&, std::function<void()> relaunch) override
    {
        calls.push_back("postpone?");
        heldRelaunch = std::move(relaunch);
        return postpone;
    }
    void didFinishUpdateCycle(const std::optional<UpdateError>& error) override
    {
        calls.push_back("cycle finished");
        cycleErrors.push_back(error);
    }
    bool supportsGentleScheduledUpdateReminders() const override { return true; }
    bool shouldHandleShowingScheduledUpdate(const UpdateItem& item, bool immediateFocus) override
    {
        return immediateFocus || item.isCritical;
    }
    void willHandleShowingUpdate(bool handleShowing, const UpdateItem&) override
    {
        calls.push_back(handleShowing ? "shows" : "left to the application");
    }
    void didReceiveUserAttention(const UpdateItem&) override { calls.push_back("attention"); }
    void willFinishUpdateSession() override { calls.push_back("session finished"); }

    std::optional<UpdateError> refusal;
    bool postpone = false;
    std::function<void()> heldRelaunch;
    std::vector<std::string> calls;
    std::vector<UpdateItem> found;
    std::vector<std::optional<UpdateError>> cycleErrors;
};

const QByteArray package = QByteArray("!<arch>\n") + QByteArray(200'000, 'm');

QJsonObject release(const QString& version, const QString& displayVersion, const QString& url,
                    const QByteArray& signature, qint64 length = package.size())
{
    return QJsonObject{{"version", version},
                       {"displayVersion", displayVersion},
                       {"url", url},
                       {"length", length},
                       {"signature", QString::fromLatin1(signature)}};
}

QByteArray feedOf(const QJsonArray& items) { return QJsonDocument(QJsonObject{{"items", items}}).toJson(); }

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class FeedUpdaterTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(certificate.isValid());
        ASSERT_TRUE(downloads.isValid());
        server.serve("Murvel-2.0.deb", package.toStdString());
    }

    QString packageUrl() const { return server.url("Murvel-2.0.deb").toString(); }

    // Serves the feed with its signature, or unsigned.
    void publish(const QByteArray& feed, bool signedFeed = true)
    {
        server.serve("feed.json", feed.toStdString());
        if (signedFeed)
            server.serve("feed.json.sig", key.sign(feed).toStdString());
    }
    void publishRelease() { publish(feedOf({release("200", "2.0", packageUrl(), key.sign(package))})); }

    FeedUpdater& updater()
    {
        if (!m_updater) {
            FeedUpdater::Environment environment;
            environment.transfer = std::make_shared<CurlTransfer>(
                CurlTransfer::Options{certificate.certificateFile().toStdString(), false, 10});
            environment.clock = clock;
            environment.settings = &settings;
            environment.prompt = &prompt;
            environment.publicKey = key.publicKeyBase64();
            environment.runningVersion = QStringLiteral("100");
            environment.runningDisplayVersion = QStringLiteral("1.0");
            environment.downloadFolder = downloads.path().toStdString();
            environment.isInFocus = [this] { return inFocus; };
            environment.open = [this](const std::filesystem::path& file) { opened.push_back(readAll(file)); };
            environment.relaunch = [this] { ++relaunches; };
            m_updater = std::make_unique<FeedUpdater>(environment, server.url("feed.json"), delegates, delegates);
            m_updater->startUpdater();
        }
        return *m_updater;
    }

    // Runs a check the user asked for to its end.
    void checkAndWait()
    {
        updater().checkForUpdates();
        ASSERT_FALSE(updater().canCheckForUpdates());
        ASSERT_TRUE(waitUntil([&] { return updater().canCheckForUpdates(); }));
    }

    int feedRequests() const
    {
        const auto seen = server.requests();
        return int(std::count_if(seen.begin(), seen.end(), [](const auto& r) { return r.path == "/feed.json"; }));
    }
    QStringList leftInFolder() const { return QDir(downloads.path()).entryList(QDir::Files); }

    LoopbackCertificate certificate;
    RangeFileServer server{"127.0.0.1", RangeFileServer::Tls{certificate.certificateFile().toStdString(),
                                                             certificate.keyFile().toStdString()}};
    SigningKey key;
    QTemporaryDir downloads;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    MemorySettings settings;
    ScriptedPrompt prompt;
    RecordingDelegates delegates;
    bool inFocus = true;
    std::vector<std::string> opened;
    int relaunches = 0;

private:
    std::unique_ptr<FeedUpdater> m_updater;
};

TEST_F(FeedUpdaterTest, ASignedReleaseIsOfferedDownloadedVerifiedAndOpened)
{
    publishRelease();
    checkAndWait();

    EXPECT_EQ(delegates.calls, (std::vector<std::string>{"may check", "found 2.0", "shows", "will install",
                                                         "postpone?", "session finished", "cycle finished"}));
    ASSERT_EQ(delegates.found.size(), 1u);
    const UpdateItem& item = delegates.found.front();
    EXPECT_EQ(item.signingValidation, UpdateItem::SigningValidation::success);
    EXPECT_EQ(item.versionString, QStringLiteral("200"));
    EXPECT_EQ(item.fileUrl, QUrl(packageUrl()));
    EXPECT_EQ(prompt.offers, std::vector<UpdateItem>{item});
    EXPECT_EQ(opened, std::vector<std::string>{package.toStdString()});
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(delegates.cycleErrors, (std::vector<std::optional<UpdateError>>{std::nullopt}));
}

TEST_F(FeedUpdaterTest, ThePostponedRelaunchWaitsForTheApplication)
{
    publishRelease();
    delegates.postpone = true;
    updater().checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return delegates.heldRelaunch != nullptr; }));
    settle();
    EXPECT_EQ(relaunches, 0);
    EXPECT_TRUE(opened.empty()) << "the package tool would take the focus from a dictation";
    EXPECT_FALSE(updater().canCheckForUpdates()) << "the cycle lasts until the relaunch";

    delegates.heldRelaunch();
    ASSERT_TRUE(waitUntil([&] { return updater().canCheckForUpdates(); }));
    EXPECT_EQ(opened, std::vector<std::string>{package.toStdString()});
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(delegates.calls.back(), "cycle finished");
}

TEST_F(FeedUpdaterTest, TheNewestNewerReleaseIsPicked)
{
    publish(feedOf({release("150", "1.5", packageUrl(), key.sign(package)),
                    release("200", "2.0", packageUrl(), key.sign(package)),
                    release("99", "0.9", packageUrl(), key.sign(package))}));
    prompt.choice = UpdatePrompt::Choice::later;
    checkAndWait();

    ASSERT_EQ(delegates.found.size(), 1u);
    EXPECT_EQ(delegates.found.front().displayVersionString, QStringLiteral("2.0"));
    EXPECT_TRUE(opened.empty()) << "the user chose later";
    EXPECT_EQ(delegates.cycleErrors, (std::vector<std::optional<UpdateError>>{std::nullopt}));
}

TEST_F(FeedUpdaterTest, NothingNewerTellsTheUserOnlyWhenTheyAsked)
{
    publish(feedOf({release("100", "1.0", packageUrl(), key.sign(package))}));
    checkAndWait();
    EXPECT_TRUE(delegates.found.empty());
    EXPECT_EQ(prompt.told, std::vector<QString>{QStringLiteral("Murvel 1.0 is the newest version available.")});
    EXPECT_TRUE(prompt.offers.empty());

    MemorySettings language;
    language.setValue("AppleLanguages", QStringList{"zh-Hans"});
    useInterfaceLocale(interfaceLocale(language));
    checkAndWait();
    useInterfaceLocale(QLocale(QLocale::English));
    EXPECT_EQ(prompt.told.back(), QString::fromUtf8("Murvel 1.0 已是最新版本。"));
}

TEST_F(FeedUpdaterTest, ABadFeedOrDownloadEndsTheCycleWithAnErrorAndInstallsNothing)
{
    using Failure = FeedUpdater::Failure;
    struct Row {
        const char* name;
        std::function<void(FeedUpdaterTest&)> publish;
        Failure failure;
    };
    const auto published = [](QByteArray feed) { return [feed](FeedUpdaterTest& t) { t.publish(feed); }; };
    const auto withRelease = [](auto change) {
        return [change](FeedUpdaterTest& t) {
            QJsonObject item = release("200", "2.0", t.packageUrl(), t.key.sign(package));
            change(item);
            t.publish(feedOf({item}));
        };
    };
    const Row rows[] = {
        {"not JSON", published("<rss>"), Failure::feedUnreadable},
        {"larger than any feed",
         [](FeedUpdaterTest& t) {
             const QByteArray feed = feedOf({release("200", "2.0", t.packageUrl(), t.key.sign(package))});
             t.publish(feed + QByteArray(FeedUpdater::largestFeed, ' '));
         },
         Failure::feedUnreadable},
        {"no list of items", published(R"({"items": {"version": "200"}})"), Failure::feedUnreadable},
        {"an item without a version", withRelease([](QJsonObject& item) { item.remove("version"); }),
         Failure::feedUnreadable},
        {"a flag that is not a flag", withRelease([](QJsonObject& item) { item["critical"] = "yes"; }),
         Failure::feedUnreadable},
        {"a download over plain HTTP",
         withRelease([](QJsonObject& item) { item["url"] = "http://127.0.0.1:1/Murvel-2.0.deb"; }),
         Failure::feedUnreadable},
        {"a download that is a program",
         withRelease([](QJsonObject& item) { item["url"] = "https://127.0.0.1:1/Murvel-2.0.sh"; }),
         Failure::feedUnreadable},
        {"no download signature", withRelease([](QJsonObject& item) { item.remove("signature"); }),
         Failure::feedUnreadable},
        {"a negative length", withRelease([](QJsonObject& item) { item["length"] = -1; }), Failure::feedUnreadable},
        {"a feed without its signature",
         [](FeedUpdaterTest& t) {
             t.publishRelease();
             t.server.addFault("feed.json.sig", RangeFileServer::Fault::status(404));
         },
         Failure::feedUnreadable},
        {"a feed signed by another key",
         [](FeedUpdaterTest& t) {
             const QByteArray feed = feedOf({release("200", "2.0", t.packageUrl(), t.key.sign(package))});
             t.server.serve("feed.json", feed.toStdString());
             t.server.serve("feed.json.sig", SigningKey().sign(feed).toStdString());
         },
         Failure::feedUnreadable},
        {"a feed the server fails",
         [](FeedUpdaterTest& t) {
             t.publishRelease();
             t.server.addFault("feed.json", RangeFileServer::Fault::status(500));
         },
         Failure::feedUnreadable},
        {"a download signed by another key",
         withRelease([](QJsonObject& item) { item["signature"] = QString::fromLatin1(SigningKey().sign(package)); }),
         Failure::signature},
        {"a download signature of other bytes",
         withRelease([](QJsonObject& item) { item["signature"] = QString::fromLatin1(SigningKey().sign("other")); }),
         Failure::signature},
        {"a download of another length", withRelease([](QJsonObject& item) { item["length"] = package.size() + 1; }),
         Failure::download},
        {"a download cut short",
         [](FeedUpdaterTest& t) {
             t.publishRelease();
             t.server.addFault("Murvel-2.0.deb", RangeFileServer::Fault::dropAfter(1000));
         },
         Failure::download},
        {"a missing download",
         withRelease([](QJsonObject& item) { item["url"] = item["url"].toString().replace("2.0.deb", "3.0.deb"); }),
         Failure::download},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FeedUpdaterTest& t = *this;
        t.delegates = {};
        t.prompt.told.clear();
        t.prompt.offers.clear();
        row.publish(t);
        checkAndWait();

        ASSERT_EQ(delegates.cycleErrors.size(), 1u);
        const std::optional<UpdateError>& error = delegates.cycleErrors.front();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->domain, QStringLiteral("org.murvel.Murvel.feed"));
        EXPECT_EQ(error->code, int(row.failure));
        EXPECT_EQ(prompt.told, std::vector<QString>{error->localizedDescription}) << "the user asked, so is told";
        if (row.failure == Failure::feedUnreadable)
            EXPECT_TRUE(delegates.found.empty() && prompt.offers.empty()) << "nothing is offered";
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(relaunches, 0);
        EXPECT_TRUE(leftInFolder().isEmpty()) << "no rejected download is kept";
        EXPECT_EQ(std::count(delegates.calls.begin(), delegates.calls.end(), "will install"), 0);
    }
}

TEST_F(FeedUpdaterTest, ARefusedCheckAsksNothingOfTheServer)
{
    publishRelease();
    delegates.refusal = UpdateError{QStringLiteral("org.murvel.Murvel.updates"), 1, QStringLiteral("Not now.")};
    updater().checkForUpdates();
    settle();
    EXPECT_EQ(feedRequests(), 0);
    EXPECT_EQ(delegates.cycleErrors, (std::vector<std::optional<UpdateError>>{delegates.refusal}));
    EXPECT_EQ(prompt.told, std::vector<QString>{QStringLiteral("Not now.")});
    EXPECT_TRUE(updater().canCheckForUpdates());
}

TEST_F(FeedUpdaterTest, AScheduledFindOutOfFocusWaitsForTheUsersNextCheck)
{
    publishRelease();
    inFocus = false;
    updater();
    clock->advance(FeedUpdater::firstScheduledCheck);
    ASSERT_TRUE(waitUntil([&] { return !delegates.cycleErrors.empty(); }));
    settle();
    EXPECT_EQ(delegates.calls,
              (std::vector<std::string>{"may check", "found 2.0", "left to the application", "cycle finished"}));
    EXPECT_TRUE(prompt.offers.empty());
    EXPECT_TRUE(prompt.told.empty()) << "a scheduled check tells nothing by itself";
    EXPECT_TRUE(updater().canCheckForUpdates());

    clock->advance(FeedUpdater::scheduledCheckInterval);
    settle();
    EXPECT_EQ(feedRequests(), 1) << "the waiting find is not checked again";

    checkAndWait();
    EXPECT_EQ(feedRequests(), 1);
    EXPECT_EQ(delegates.calls[4], "attention");
    EXPECT_EQ(prompt.offers.size(), 1u);
    EXPECT_EQ(relaunches, 1);
}

TEST_F(FeedUpdaterTest, ScheduledChecksFollowTheAutomaticSetting)
{
    publishRelease();
    EXPECT_TRUE(updater().automaticallyChecksForUpdates()) << "on unless the user turned it off";
    updater().setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(settings.boolValue(FeedUpdater::automaticChecksKey), false);
    clock->advance(FeedUpdater::firstScheduledCheck + FeedUpdater::scheduledCheckInterval);
    settle();
    EXPECT_TRUE(delegates.calls.empty());

    updater().setAutomaticallyChecksForUpdates(true);
    clock->advance(FeedUpdater::scheduledCheckInterval);
    ASSERT_TRUE(waitUntil([&] { return !delegates.cycleErrors.empty(); }));
    EXPECT_EQ(prompt.offers.size(), 1u) << "in focus, so the standard window shows it";
}

} // namespace
} // namespace murvel::test
