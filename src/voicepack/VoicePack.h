#pragma once

// moc cannot parse the coroutine headers; it needs none of them.
#ifndef Q_MOC_RUN
#include "common/Clock.h"
#include "common/TaskHandle.h"
#include "dictation/Transcriber.h"
#include "voicepack/DownloadEstimate.h"
#include "voicepack/ModelDownloadProgress.h"
#include "voicepack/PackStore.h"
#include "voicepack/VoicePackSize.h"

#include <QCoro/QCoroTask>
#endif
#include <QObject>
#include <QString>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace murvel {

class AppAnalytics;
class Settings;

namespace asr {
class SpeechModelRuntime;
}

// The state of the voice pack: the chosen and the installed size, installing, loading, removing,
// the background switch to another size and the release of the model while dictation is idle.
// Lives on the GUI thread for the life of the process; owns the one transcriber.
class VoicePack final : public QObject {
    Q_OBJECT

public:
    enum class Phase { checking, missing, downloading, verifying, cancellingDownload, loading, removing, ready, failed };
    Q_ENUM(Phase)

    static constexpr std::chrono::seconds idleDelay{600};
    static constexpr std::chrono::milliseconds switchPollInterval{500};
    // A download that fails at once (no network) still shows for this long that it was tried.
    static constexpr std::chrono::seconds minimumDownloadAttempt{1};
    static inline const QString sizeKey = QStringLiteral("VoicePackSize");
    static inline const QString releasesWhenIdleKey = QStringLiteral("ReleasesVoicePackWhenIdle");

    VoicePack(PackStoreFactory stores, std::shared_ptr<asr::SpeechModelRuntime> runtime, Settings& settings,
              AppAnalytics& analytics, Clock& clock, QObject* parent = nullptr);
    ~VoicePack() override;

    Phase phase() const { return m_phase; }
    bool isOnDisk() const { return m_isOnDisk; }
    const std::optional<QString>& problem() const { return m_problem; }
    const ModelDownloadProgress& progress() const { return m_progress; }
    std::optional<std::chrono::seconds> remaining() const { return m_remaining; }
    std::optional<std::chrono::seconds> switchRemaining() const { return m_switchRemaining; }
    std::optional<VoicePackSize> size() const { return m_size; }
    std::optional<VoicePackSize> current() const { return m_current; }
    const std::optional<ModelDownloadProgress>& switchProgress() const { return m_switchProgress; }
    const std::optional<QString>& switchProblem() const { return m_switchProblem; }
    bool isResting() const { return m_isResting; }
    bool isWaking() const { return m_isWaking; }
    bool releasesMemoryWhenIdle() const { return m_releasesMemoryWhenIdle; }
    // Stores the choice and arms or disarms the idle release, also when the value is unchanged.
    void setReleasesMemoryWhenIdle(bool releases);
    Transcriber& transcriber() { return m_transcriber; }

    // Asked before prepare and remove act and before a switch swaps or the idle release acts;
    // the application makes it true exactly while no dictation runs.
    std::function<bool()> canChange = [] { return true; };
    // Called once a freshly downloaded pack has finished loading.
    std::function<void()> onReadyAfterDownload = [] {};

    static bool isBusy(Phase phase);

    // Looks at the disk for installed sizes; ends in `missing` whatever it found.
    QCoro::Task<> refresh();
    // Downloads the pack when none is installed, then loads it.
    void prepare();
    void cancelDownload();
    void select(VoicePackSize size);
    bool canSelect() const;
    // Unloads the model and deletes every installed size.
    void remove();
    // At shutdown: stops the install or removal, the switch and the idle release.
    void cancelAll();

    // Downloads the chosen size in the background when it differs from the one in use.
    void startSwitch();
    // Abandons a running switch and deletes what it downloaded.
    void cancelSwitch();
    // (Re)arms the idle release; wired to the end of every dictation.
    void scheduleRest();
    // Disarms the idle release and wakes a released model; wired to the start of every dictation.
    void noteUse();
    // Loads a released model again.
    void wake();

    // The text for the user of a failure of an install, load, removal or switch.
    static QString describe(const std::exception_ptr& error);

signals:
    void phaseChanged();
    void isOnDiskChanged();
    void problemChanged();
    void progressChanged();
    void remainingChanged();
    void switchRemainingChanged();
    void sizeChanged();
    void currentChanged();
    void switchProgressChanged();
    void switchProblemChanged();
    void isRestingChanged();
    void isWakingChanged();
    void releasesMemoryWhenIdleChanged();

private:
    using Handler = std::function<void(const ModelDownloadProgress&)>;

    QCoro::Task<> install(bool needsDownload, VoicePackSize target, Clock::Duration start, std::stop_token stop);
    QCoro::Task<> endInstall(VoicePackSize target, std::exception_ptr error, std::stop_token stop);
    QCoro::Task<> removeAll(TaskHandle switchTask, std::stop_token stop);
    QCoro::Task<> switchTo(VoicePackSize newSize, int id, Clock::Duration start, VoicePackSize oldSize,
                           std::stop_token stop);
    QCoro::Task<> swap(VoicePackSize newSize, int id, VoicePackSize oldSize, std::stop_token stop);
    void clearTask(const std::stop_token& stop);
    void endSwitch(int id, const std::exception_ptr& error, const std::stop_token& stop);
    QCoro::Task<> deleteAbandoned(TaskHandle cancelled, std::vector<VoicePackSize> sizes);
    QCoro::Task<> rest(std::stop_token stop);
    QCoro::Task<> reloadAfterRest(VoicePackSize size, Clock::Duration start);
    QCoro::Task<> download(VoicePackSize size, Handler handler, std::stop_token stop);

    void applyInstallProgress(const ModelDownloadProgress& progress);
    void setCurrent(std::optional<VoicePackSize> size);
    void setSize(VoicePackSize size);
    void setPhase(Phase phase);
    void setProblem(std::optional<QString> problem);
    void setProgress(const ModelDownloadProgress& progress);
    void setRemaining(std::optional<std::chrono::seconds> remaining);
    void setSwitchRemaining(std::optional<std::chrono::seconds> remaining);
    void setSwitchProgress(std::optional<ModelDownloadProgress> progress);
    void setSwitchProblem(std::optional<QString> problem);
    void setIsResting(bool resting);
    void setIsWaking(bool waking);
    double secondsSince(Clock::Duration start) const;
    static ModelDownloadProgress freshProgress(std::optional<VoicePackSize> size);
    static std::filesystem::path directoryOf(VoicePackSize size);

    PackStoreFactory m_stores;
    Settings& m_settings;
    AppAnalytics& m_analytics;
    Clock& m_clock;

    Phase m_phase = Phase::checking;
    bool m_isOnDisk = false;
    std::optional<QString> m_problem;
    ModelDownloadProgress m_progress;
    std::optional<std::chrono::seconds> m_remaining;
    std::optional<std::chrono::seconds> m_switchRemaining;
    std::optional<VoicePackSize> m_size;
    std::optional<VoicePackSize> m_current;
    std::optional<ModelDownloadProgress> m_switchProgress;
    std::optional<QString> m_switchProblem;
    bool m_isResting = false;
    bool m_isWaking = false;
    bool m_releasesMemoryWhenIdle = false;
    Transcriber m_transcriber;
    TaskHandle m_task;
    // Stops the install: unlike the handle's own stop, it lets a task stopped before its first
    // turn still run and put the phase right.
    std::stop_source m_taskStop;
    TaskHandle m_switchTask;
    int m_switchID = 0;
    TaskHandle m_restTask;
    DownloadEstimate m_estimate;
    DownloadEstimate m_switchEstimate;
};

} // namespace murvel
