#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace murvel {

// One release offered by the update feed.
struct UpdateItem {
    enum class SigningValidation {
        unknown = 0, // the feed carried no signature
        success = 1, // the feed's signature was checked against the built-in key
    };

    SigningValidation signingValidation = SigningValidation::unknown;
    bool isCritical = false;
    // Announces a release without anything to install.
    bool isInformationOnly = false;
    // The download; absent for an information-only release.
    std::optional<QUrl> fileUrl;
    // Compared with the running build number.
    QString versionString;
    // Shown to the user.
    QString displayVersionString;

    bool operator==(const UpdateItem&) const = default;
};

// Why a check or an installation did not happen.
struct UpdateError {
    QString domain;
    int code = 0;
    QString localizedDescription;

    bool operator==(const UpdateError&) const = default;
};

// What the application decides during an update cycle. Called on the GUI thread.
class UpdaterDelegate {
public:
    // Nothing allows the check; an error refuses it and ends the cycle with that error.
    virtual std::optional<UpdateError> mayPerformUpdateCheck() = 0;
    virtual void didFindValidUpdate(const UpdateItem& item) = 0;
    virtual void willInstallUpdate(const UpdateItem& item) = 0;
    // Answering true holds the relaunch back until `relaunch` is called.
    virtual bool shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> relaunch) = 0;
    // Every check ends here, whether it found, installed or failed.
    virtual void didFinishUpdateCycle(const std::optional<UpdateError>& error) = 0;

protected:
    ~UpdaterDelegate() = default;
};

// What the application decides about the updater's own windows. Called on the GUI thread.
class UserDriverDelegate {
public:
    // Whether a scheduled update may be left to the application instead of being shown at once.
    virtual bool supportsGentleScheduledUpdateReminders() const = 0;
    virtual bool shouldHandleShowingScheduledUpdate(const UpdateItem& item, bool immediateFocus) = 0;
    virtual void willHandleShowingUpdate(bool handleShowing, const UpdateItem& item) = 0;
    virtual void didReceiveUserAttention(const UpdateItem& item) = 0;
    virtual void willFinishUpdateSession() = 0;

protected:
    ~UserDriverDelegate() = default;
};

// The updater with its standard windows: created idle, started once.
class UpdaterController : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void startUpdater() = 0;
    // A check the user asked for: its outcome is always shown.
    virtual void checkForUpdates() = 0;

    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;

signals:
    void canCheckForUpdatesChanged();
    void automaticallyChecksForUpdatesChanged();
};

// Makes the updater for one feed. Both delegates outlive the controller.
class UpdateFramework {
public:
    virtual ~UpdateFramework() = default;

    virtual std::unique_ptr<UpdaterController> makeController(const QUrl& feed, UpdaterDelegate& updaterDelegate,
                                                              UserDriverDelegate& userDriverDelegate) = 0;
};

} // namespace murvel
