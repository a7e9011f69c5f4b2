#pragma once

// Qt's headers first: moc cannot read the standard library's concepts when QCoro's come first.
#include <QPointer>
#include <QString>

#include "common/SerialExecutor.h"
#include "common/TaskHandle.h"
#include "platform/HttpTransfer.h"
#include "platform/UpdateFramework.h"
#include "platform/feed/UpdateFeed.h"
#include "platform/feed/UpdateSignature.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace murvel {

class Clock;
class Settings;
class UpdatePrompt;

// The updater over our own feed (see UpdateFeed.h). A cycle fetches the feed and its signature, picks
// the newest release, offers it, downloads it, checks the download's signature and hands the file to
// the desktop, whose package tool installs it; the application then quits so it can be replaced.
// Downloaded files are never run. GUI thread only; transfers run on a worker thread of its own.
class FeedUpdater final : public UpdaterController {
    Q_OBJECT

public:
    struct Environment {
        std::shared_ptr<HttpTransfer> transfer;
        std::shared_ptr<Clock> clock;
        Settings* settings = nullptr;
        UpdatePrompt* prompt = nullptr;
        // Base64 of the raw Ed25519 key that signs the feed and the downloads.
        QByteArray publicKey;
        // The running build number, and the version the user knows.
        QString runningVersion;
        QString runningDisplayVersion;
        std::filesystem::path downloadFolder;
        std::function<bool()> isInFocus;
        // Hands the verified download to the desktop.
        std::function<void(const std::filesystem::path&)> open;
        // Ends the application, so the package tool can replace it.
        std::function<void()> relaunch;

        // The desktop's: HTTPS with certificate checks, the system clock, the build's key and version.
        static Environment system(Settings& settings, UpdatePrompt& prompt);
    };

    // Failure codes of the errors a cycle ends with.
    enum class Failure { feedUnreadable = 1, download = 2, signature = 3 };

    static const QString automaticChecksKey;
    static constexpr std::chrono::minutes firstScheduledCheck{1};
    static constexpr std::chrono::hours scheduledCheckInterval{24};
    static constexpr qsizetype largestFeed = 1024 * 1024;

    FeedUpdater(Environment environment, QUrl feed, UpdaterDelegate& updaterDelegate,
                UserDriverDelegate& userDriverDelegate);
    ~FeedUpdater() override;

    void startUpdater() override;
    void checkForUpdates() override;
    bool canCheckForUpdates() const override;
    bool automaticallyChecksForUpdates() const override;
    void setAutomaticallyChecksForUpdates(bool value) override;

private:
    using Release = UpdateFeed::Release;

    void beginCycle(bool userInitiated);
    void resumeReminder();
    static QCoro::Task<> runCycle(QPointer<FeedUpdater> self, bool userInitiated, std::stop_token stop);
    static QCoro::Task<> offerAndInstall(QPointer<FeedUpdater> self, Release release, std::stop_token stop);
    static QCoro::Task<> scheduleChecks(QPointer<FeedUpdater> self, std::stop_token stop);
    QCoro::Task<std::vector<Release>> fetchFeed(std::stop_token stop);
    QCoro::Task<std::filesystem::path> download(Release release, std::stop_token stop);
    void fail(Failure kind, bool userInitiated);
    void finishCycle(const std::optional<UpdateError>& error);
    void setBusy(bool value);

    const Environment m_environment;
    const QUrl m_feed;
    const UpdateSignature m_signature;
    UpdaterDelegate& m_updaterDelegate;
    UserDriverDelegate& m_userDriverDelegate;

    bool m_started = false;
    bool m_busy = false;
    // A scheduled find left to the application, shown when the user next checks.
    std::optional<Release> m_reminder;
    TaskHandle m_cycle;
    TaskHandle m_schedule;
    SerialExecutor m_worker;
};

} // namespace murvel
