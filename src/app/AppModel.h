#pragma once

// Qt's headers first: moc cannot read the standard library's concepts when QCoro's come first.
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/Permissions.h"
#include "dictation/AudioCapture.h"
#include "dictation/Dictation.h"
#include "platform/AudioInputEngine.h"
#include "shortcuts/ShortcutCenter.h"
#include "voicepack/PackStore.h"
#include "voicepack/VoicePack.h"

#include <functional>
#include <memory>
#include <optional>

namespace murvel {

class AppAnalytics;
class AppUpdater;
class Clock;
class DesktopEffects;
class History;
class HotKeys;
class InputService;
class InsertionService;
class Pasteboard;
class PrivacyAccess;
class Settings;
class Workspace;

namespace asr {
class SpeechModelRuntime;
}

// The one application-wide model: creates the services of dictation and the voice pack, connects them
// through their callbacks (they never know each other), says why dictation cannot start right now,
// and carries the first-run flag, the main window's pane and the requests to show that window.
// GUI thread only, one instance for the life of the process.
class AppModel final : public QObject {
    Q_OBJECT

public:
    enum class Pane { home, history, settings, privacy };
    Q_ENUM(Pane)

    // Why a dictation cannot start.
    struct Blocker {
        enum class Kind {
            update, // with the updater's title
            permissions,
            voicePackDownloading,
            voicePackLoading,
            voicePackRemoving,
            voicePackMissing,
            voicePackFailed,
        };
        Kind kind;
        QString title{}; // only for `update`

        static Blocker update(QString title) { return {Kind::update, std::move(title)}; }
        bool operator==(const Blocker&) const = default;
    };

    // The desktop layers and shared services the model builds on; all outlive the model.
    struct Services {
        PrivacyAccess& privacy;
        PackStoreFactory packStores;
        std::shared_ptr<asr::SpeechModelRuntime> runtime;
        InputService& input;
        AudioInputEngine::Factory audioInput;
        InsertionService& insertion;
        Pasteboard& pasteboard;
        Workspace& workspace;
        DesktopEffects& effects;
        Settings& settings;
        AppAnalytics& analytics;
        Clock& clock;
    };

    // Where the user finds Murvel now, which the texts that send the user there name.
    enum class WayIn { window, systemTray, reopening };

    static inline const QString hasCompletedSetupKey = QStringLiteral("HasCompletedSetup");

    AppModel(History& history, Services services, QObject* parent = nullptr);
    ~AppModel() override;

    Permissions& permissions() { return m_permissions; }
    VoicePack& voicePack() { return m_voicePack; }
    History& history() { return m_history; }
    ShortcutCenter& shortcut() { return m_shortcut; }
    Dictation& dictation() { return m_dictation; }
    AppUpdater* updater() const;
    // Called once by the updater's creator; the model does not own it.
    void setUpdater(AppUpdater* updater);

    bool hasCompletedSetup() const { return m_hasCompletedSetup; }
    Pane pane() const { return m_pane; }
    void setPane(Pane pane);
    int windowRequests() const { return m_windowRequests; }
    // Whether the desktop shows a system tray now, which holds Murvel's item.
    bool hasSystemTray() const { return m_hasSystemTray; }
    void setHasSystemTray(bool hasSystemTray);
    // Whether the main window is on screen (shown and not minimised); none is at first.
    std::function<bool()> isWindowShown = [] { return false; };
    WayIn wayIn() const;

    std::optional<Blocker> blocker() const;
    bool isReadyToDictate() const;
    bool canCompleteSetup() const;
    bool canGetStarted() const;

    // The blocker a voice pack phase stands for; none when ready.
    static std::optional<Blocker> blockerFor(VoicePack::Phase phase);
    // What the dictation tells the user when `blocker` stops it, sending the user the `wayIn` way.
    static QString message(const Blocker& blocker, WayIn wayIn);

    // Once, when launching has finished.
    void start();
    void completeSetup();
    // Once, before the process ends.
    void shutdown();
    void showWindow(std::optional<Pane> pane = std::nullopt);
    // True once per run of requests: the opener shows the window only then.
    bool takePendingWindowRequest();
    // The dictation's start gate: nothing when it may start, else the problem to show.
    std::optional<QString> startBlockerMessage();

signals:
    void hasCompletedSetupChanged();
    void paneChanged();
    void windowRequestsChanged();
    void hasSystemTrayChanged();
    // Something the blocker or the readiness flags follow may have changed.
    void readinessChanged();

private:
    void wireDictation();
    void wireShortcut();
    void wireServices();
    void followReadiness();
    ShortcutCenter::PressResult pressed();
    void interfered(double heldSeconds);
    void announceReady();
    static QCoro::Task<> prepareVoicePack(QPointer<AppModel> self);

    Services m_services;

    Permissions m_permissions;
    VoicePack m_voicePack;
    History& m_history;
    // Held for the shortcut centre and the dictation, which both use it.
    const std::unique_ptr<HotKeys> m_hotKeys;
    ShortcutCenter m_shortcut;
    AudioCapture m_capture;
    Dictation m_dictation;
    QPointer<AppUpdater> m_updater;
    bool m_hasCompletedSetup = false;
    Pane m_pane = Pane::home;
    int m_windowRequests = 0;
    bool m_hasPendingWindowRequest = false;
    bool m_hasSystemTray = true;
};

} // namespace murvel
