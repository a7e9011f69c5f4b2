#pragma once

// Qt's headers first: moc cannot read the standard library's concepts when QCoro's come first.
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "common/TaskHandle.h"
#include "platform/UpdateFramework.h"
#include <memory>
#include <optional>

namespace murvel {

class Dictation;
class Settings;

// Drives the updater on behalf of the application: a critical update becomes a required update that
// blocks dictation until it is installed, no check runs while a dictation is busy, and the relaunch
// after an installation waits until the dictation is idle. GUI thread only.
class AppUpdater final : public QObject, private UpdaterDelegate, private UserDriverDelegate {
    Q_OBJECT

public:
    // The values the application was built with.
    struct BundleInfo {
        // Absent when the build carries no feed, or no key to check what the feed offers.
        std::optional<QString> feedUrl;
        // The running build number.
        std::optional<QString> bundleVersion;

        static BundleInfo fromBuild();
    };

    // The user default holding the required update: "version", "displayVersion" and "feed", all strings.
    static const QString requirementKey;

    AppUpdater(Dictation& dictation, UpdateFramework& framework, Settings& settings, BundleInfo bundle,
               QObject* parent = nullptr);
    ~AppUpdater() override;

    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    bool automaticallyChecksForUpdates() const { return m_automaticallyChecksForUpdates; }
    std::optional<QString> unavailableReason() const { return m_unavailableReason; }
    std::optional<QString> requiredUpdateVersion() const { return m_requiredUpdateVersion; }
    bool isInstalling() const { return m_isInstalling; }
    std::optional<QString> availableUpdateVersion() const { return m_availableUpdateVersion; }

    bool hasRequiredUpdate() const { return m_requiredUpdateVersion.has_value(); }
    // Follows canCheckForUpdates, isInstalling and the dictation's phase.
    bool canCheckNow() const;
    // Why no dictation may start; follows isInstalling and requiredUpdateVersion.
    std::optional<QString> blockerTitle() const;

    // Once, after launching; later calls do nothing.
    void start();
    // A check the user asked for; does nothing unless canCheckNow.
    void checkForUpdates();
    void setAutomaticallyChecks(bool value);

signals:
    void canCheckForUpdatesChanged();
    void automaticallyChecksForUpdatesChanged();
    void unavailableReasonChanged();
    void requiredUpdateVersionChanged();
    void isInstallingChanged();
    void availableUpdateVersionChanged();

private:
    // UpdaterDelegate
    std::optional<UpdateError> mayPerformUpdateCheck() override;
    void didFindValidUpdate(const UpdateItem& item) override;
    void willInstallUpdate(const UpdateItem& item) override;
    bool shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> relaunch) override;
    void didFinishUpdateCycle(const std::optional<UpdateError>& error) override;

    // UserDriverDelegate
    bool supportsGentleScheduledUpdateReminders() const override { return true; }
    bool shouldHandleShowingScheduledUpdate(const UpdateItem& item, bool immediateFocus) override;
    void willHandleShowingUpdate(bool handleShowing, const UpdateItem& item) override;
    void didReceiveUserAttention(const UpdateItem& item) override;
    void willFinishUpdateSession() override;

    static bool isAcceptedFeed(const QString& feed);
    std::optional<QVariantMap> keptRequirement(const QString& feed) const;
    void refreshRequirement(const QString& feed);
    void observeController();
    void readMirrors();

    void setCanCheckForUpdates(bool value);
    void setAutomaticallyChecksForUpdates(bool value);
    void setUnavailableReason(const std::optional<QString>& value);
    void setRequiredUpdateVersion(const std::optional<QString>& value);
    void setIsInstalling(bool value);
    void setAvailableUpdateVersion(const std::optional<QString>& value);

    bool m_canCheckForUpdates = false;
    bool m_automaticallyChecksForUpdates = false;
    std::optional<QString> m_unavailableReason;
    std::optional<QString> m_requiredUpdateVersion;
    bool m_isInstalling = false;
    std::optional<QString> m_availableUpdateVersion;

    Dictation& m_dictation;
    UpdateFramework& m_framework;
    Settings& m_settings;
    const BundleInfo m_bundle;
    std::unique_ptr<UpdaterController> m_controller;
    TaskHandle m_installTask;
};

} // namespace murvel
