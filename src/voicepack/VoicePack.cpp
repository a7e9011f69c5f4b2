#include "voicepack/VoicePack.h"

#include "asr/SpeechModelRuntime.h"
#include "common/AppAnalytics.h"
#include "common/Cancelled.h"
#include "common/LatestValue.h"
#include "common/Log.h"
#include "common/MurvelError.h"
#include "platform/HttpTransfer.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QPointer>
#include <new>
#include <system_error>

namespace murvel {

namespace {

using Result = AppAnalytics::ModelResult;
using Trigger = AppAnalytics::LoadTrigger;

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Cancelled when the task was stopped or the work was superseded, failed otherwise.
Result resultOf(const std::exception_ptr& error, const std::stop_token& stop)
{
    if (!error)
        return Result::succeeded;
    return stop.stop_requested() || isCancellation(error) ? Result::cancelled : Result::failed;
}

QString describeSystemError(const std::system_error& error)
{
    const std::error_condition condition = error.code().default_error_condition();
    if (condition == std::errc::no_space_on_device)
        return QCoreApplication::translate("VoicePack", "There is not enough free disk space for the voice pack.");
    if (condition == std::errc::permission_denied || condition == std::errc::operation_not_permitted
        || condition == std::errc::read_only_file_system)
        return QCoreApplication::translate("VoicePack", "Murvel may not change the voice pack folder. Check its permissions.");
    return QCoreApplication::translate("VoicePack", "The voice pack files could not be read or changed.");
}

} // namespace

VoicePack::VoicePack(PackStoreFactory stores, std::shared_ptr<asr::SpeechModelRuntime> runtime, Settings& settings,
                     AppAnalytics& analytics, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_stores(std::move(stores))
    , m_settings(settings)
    , m_analytics(analytics)
    , m_clock(clock)
    , m_size(VoicePackSize::fromRawValue(settings.stringValue(sizeKey).value_or(QString())))
    , m_releasesMemoryWhenIdle(settings.boolValue(releasesWhenIdleKey).value_or(false))
    , m_transcriber(std::move(runtime))
    , m_estimate(clock)
    , m_switchEstimate(clock)
{
}

VoicePack::~VoicePack()
{
    // The install's progress handler must not run once this is gone.
    m_taskStop.request_stop();
}

bool VoicePack::isBusy(Phase phase)
{
    switch (phase) {
    case Phase::checking:
    case Phase::downloading:
    case Phase::verifying:
    case Phase::cancellingDownload:
    case Phase::loading:
    case Phase::removing:
        return true;
    case Phase::missing:
    case Phase::ready:
    case Phase::failed:
        return false;
    }
    return false;
}

QString VoicePack::describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MurvelError& failure) {
        return failure.errorDescription();
    } catch (const asr::LoadError& failure) {
        qCWarning(lcVoicePack, "voice pack could not be loaded: %s", failure.what());
        return QCoreApplication::translate("VoicePack", "The voice pack could not be loaded. Remove it and download it again.");
    } catch (const std::bad_alloc&) {
        return QCoreApplication::translate("VoicePack", "There is not enough memory to load the voice pack.");
    } catch (const HttpTransfer::Error& failure) {
        qCWarning(lcVoicePack, "voice pack transfer failed: %s", failure.what());
        return QCoreApplication::translate("VoicePack", "The voice pack could not be downloaded. Check your connection and try again.");
    } catch (const std::system_error& failure) {
        qCWarning(lcVoicePack, "voice pack files: %s", failure.what());
        return describeSystemError(failure);
    } catch (const std::exception& failure) {
        qCWarning(lcVoicePack, "voice pack failure: %s", failure.what());
    } catch (...) {
    }
    return QCoreApplication::translate("VoicePack", "Something went wrong with the voice pack.");
}

// Lifecycle

QCoro::Task<> VoicePack::refresh()
{
    std::vector<VoicePackSize> installed;
    for (const VoicePackSize size : VoicePackSize::allCases()) {
        const auto store = m_stores(size);
        if (co_await store->isInstalled())
            installed.push_back(size);
    }
    const bool chosenIsInstalled = m_size && std::find(installed.begin(), installed.end(), *m_size) != installed.end();
    if (chosenIsInstalled)
        setCurrent(m_size);
    else
        setCurrent(installed.empty() ? std::nullopt : std::optional(installed.front()));
    if (!m_size && m_current)
        setSize(*m_current);
    setProgress(freshProgress(m_size));
    setPhase(Phase::missing);
}

void VoicePack::prepare()
{
    if (isBusy(m_phase) || !canChange())
        return;
    const std::optional<VoicePackSize> target = m_current ? m_current : m_size;
    if (!target)
        return;
    setProblem(std::nullopt);
    const Clock::Duration start = m_clock.now();
    const bool needsDownload = !m_current;
    if (needsDownload) {
        m_analytics.modelDownloadStarted(*target);
        setPhase(Phase::downloading);
    } else {
        setPhase(Phase::loading);
    }
    setProgress(freshProgress(target));
    m_estimate = DownloadEstimate(m_clock);
    setRemaining(std::nullopt);
    m_taskStop = {};
    m_task = TaskHandle::start(this, [this, needsDownload, target = *target, start, stop = m_taskStop.get_token()](
                                         std::stop_token) { return install(needsDownload, target, start, stop); });
}

QCoro::Task<> VoicePack::install(bool needsDownload, VoicePackSize target, Clock::Duration start, std::stop_token stop)
{
    const QPointer<VoicePack> self(this);
    std::exception_ptr error;
    if (needsDownload) {
        try {
            co_await download(target, [this](const ModelDownloadProgress& value) { applyInstallProgress(value); }, stop);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        m_analytics.modelDownloadFinished(target, resultOf(error, stop), secondsSince(start));
        if (error) {
            const Clock::Duration shownFor = m_clock.now() - start;
            if (resultOf(error, stop) == Result::failed && shownFor < minimumDownloadAttempt) {
                co_await m_clock.sleepUnlessStopped(minimumDownloadAttempt - shownFor, stop);
                if (!self)
                    co_return;
            }
            co_await endInstall(target, error, stop);
            co_return;
        }
        setCurrent(target);
    }
    if (stop.stop_requested()) {
        co_await endInstall(target, std::make_exception_ptr(Cancelled{}), stop);
        co_return;
    }

    setPhase(Phase::loading);
    const Clock::Duration loadStart = m_clock.now();
    try {
        co_await m_transcriber.load(directoryOf(target), stop);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error || stop.stop_requested()) {
        if (!error)
            error = std::make_exception_ptr(Cancelled{});
        m_analytics.modelLoadFinished(target, Trigger::launch, resultOf(error, stop), secondsSince(loadStart));
        co_await endInstall(target, error, stop);
        co_return;
    }

    setPhase(Phase::ready);
    setIsResting(false);
    if (needsDownload)
        onReadyAfterDownload();
    m_analytics.modelLoadFinished(target, Trigger::launch, Result::succeeded, secondsSince(loadStart));
    scheduleRest();
    if (!m_size || *m_size != target)
        startSwitch();
    clearTask(stop);
}

QCoro::Task<> VoicePack::endInstall(VoicePackSize target, std::exception_ptr error, std::stop_token stop)
{
    const QPointer<VoicePack> self(this);
    const auto store = m_stores(target);
    const bool installed = co_await store->isInstalled();
    if (!self)
        co_return;
    setCurrent(installed ? std::optional(target) : std::nullopt);
    setPhase(m_isOnDisk ? Phase::failed : Phase::missing);
    if (!stop.stop_requested() && !isCancellation(error))
        setProblem(describe(error));
    clearTask(stop);
}

void VoicePack::applyInstallProgress(const ModelDownloadProgress& value)
{
    setProgress(value);
    setRemaining(m_estimate.update(value));
    setPhase(value.stage == ModelDownloadProgress::Stage::verifying ? Phase::verifying : Phase::downloading);
}

QCoro::Task<> VoicePack::download(VoicePackSize size, Handler handler, std::stop_token stop)
{
    const auto values = std::make_shared<LatestValue<ModelDownloadProgress>>();
    std::exception_ptr failure;
    const auto fetch = [](std::unique_ptr<PackStore> store, std::shared_ptr<LatestValue<ModelDownloadProgress>> values,
                          std::stop_token stop, std::exception_ptr& failure) -> QCoro::Task<> {
        try {
            co_await store->download([values](const ModelDownloadProgress& value) { values->send(value); }, stop);
        } catch (...) {
            failure = std::current_exception();
        }
        values->close();
    };
    // Runs on by itself; the stream closes when it ends.
    QCoro::Task<> fetching = fetch(m_stores(size), values, stop, failure);
    // Not stopped with the task: the values keep coming until the store has wound down.
    while (const auto value = co_await values->receive({})) {
        if (!stop.stop_requested())
            handler(*value);
    }
    co_await std::move(fetching);
    if (failure)
        std::rethrow_exception(failure);
}

void VoicePack::cancelDownload()
{
    if (m_phase != Phase::downloading && m_phase != Phase::verifying)
        return;
    setPhase(Phase::cancellingDownload);
    m_taskStop.request_stop();
}

void VoicePack::select(VoicePackSize size)
{
    if ((m_size && *m_size == size) || !canSelect())
        return;
    setSize(size);
    if (!m_current) {
        setProblem(std::nullopt);
        setProgress(freshProgress(size));
        return;
    }
    cancelSwitch();
    if (size != *m_current && m_phase == Phase::ready)
        startSwitch();
}

bool VoicePack::canSelect() const
{
    return m_current ? m_phase != Phase::removing : !isBusy(m_phase);
}

void VoicePack::remove()
{
    if (isBusy(m_phase) || !canChange())
        return;
    setProblem(std::nullopt);
    setPhase(Phase::removing);
    m_restTask.cancel();
    ++m_switchID;
    const TaskHandle switchTask = std::exchange(m_switchTask, {});
    setSwitchProgress(std::nullopt);
    setSwitchProblem(std::nullopt);
    switchTask.cancel();
    m_taskStop = {};
    m_task = TaskHandle::start(this, [this, switchTask, stop = m_taskStop.get_token()](std::stop_token) {
        return removeAll(switchTask, stop);
    });
}

QCoro::Task<> VoicePack::removeAll(TaskHandle switchTask, std::stop_token stop)
{
    const QPointer<VoicePack> self(this);
    co_await switchTask.finished();
    if (!self)
        co_return;
    m_transcriber.unload();
    setIsResting(false);

    std::exception_ptr error;
    for (const VoicePackSize size : VoicePackSize::allCases()) {
        try {
            co_await m_stores(size)->remove();
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        if (error)
            break;
    }
    if (!error) {
        setCurrent(std::nullopt);
        setProgress(freshProgress(m_size));
        setPhase(Phase::missing);
        clearTask(stop);
        co_return;
    }

    std::optional<VoicePackSize> left;
    for (const VoicePackSize size : VoicePackSize::allCases()) {
        const bool installed = co_await m_stores(size)->isInstalled();
        if (!self)
            co_return;
        if (installed)
            left = size;
    }
    setCurrent(left);
    setPhase(m_isOnDisk ? Phase::failed : Phase::missing);
    setProblem(describe(error));
    clearTask(stop);
}

void VoicePack::cancelAll()
{
    m_taskStop.request_stop();
    m_switchTask.cancel();
    m_restTask.cancel();
}

// Background size switch

void VoicePack::startSwitch()
{
    if (m_switchTask.isValid() || !m_current || !m_size || *m_size == *m_current)
        return;
    const int id = ++m_switchID;
    const VoicePackSize oldSize = *m_current;
    const VoicePackSize newSize = *m_size;
    const Clock::Duration start = m_clock.now();

    setSwitchProblem(std::nullopt);
    setSwitchProgress(freshProgress(newSize));
    m_switchEstimate = DownloadEstimate(m_clock);
    setSwitchRemaining(std::nullopt);
    m_analytics.modelDownloadStarted(newSize);
    m_switchTask = TaskHandle::start(this, [this, newSize, id, start, oldSize](std::stop_token stop) {
        return switchTo(newSize, id, start, oldSize, std::move(stop));
    });
}

QCoro::Task<> VoicePack::switchTo(VoicePackSize newSize, int id, Clock::Duration start, VoicePackSize oldSize,
                                  std::stop_token stop)
{
    const QPointer<VoicePack> self(this);
    std::exception_ptr error;
    try {
        co_await download(newSize,
                          [this, id](const ModelDownloadProgress& value) {
                              if (id != m_switchID)
                                  return;
                              setSwitchProgress(value);
                              setSwitchRemaining(m_switchEstimate.update(value));
                          },
                          stop);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    m_analytics.modelDownloadFinished(newSize, resultOf(error, stop), secondsSince(start));
    if (error) {
        endSwitch(id, error, stop);
        co_return;
    }

    // The current pack keeps serving dictation until none runs.
    try {
        while (!(canChange() && m_phase == Phase::ready)) {
            co_await m_clock.sleep(switchPollInterval, stop);
            if (!self)
                co_return;
        }
        // Abandoned just as the wait ended: swapping now would only load the old pack back.
        throwIfCancelled(stop);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        endSwitch(id, error, stop);
        co_return;
    }
    co_await swap(newSize, id, oldSize, stop);
}

QCoro::Task<> VoicePack::swap(VoicePackSize newSize, int id, VoicePackSize oldSize, std::stop_token stop)
{
    const QPointer<VoicePack> self(this);
    if (id == m_switchID)
        setSwitchProgress(std::nullopt);
    setPhase(Phase::loading);
    const Clock::Duration loadStart = m_clock.now();
    m_transcriber.unload();
    std::exception_ptr error;
    try {
        co_await m_transcriber.load(directoryOf(newSize), stop);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    m_analytics.modelLoadFinished(newSize, Trigger::switch_, resultOf(error, stop), secondsSince(loadStart));

    if (!error) {
        setCurrent(newSize);
        setPhase(Phase::ready);
        setIsResting(false);
        try {
            co_await m_stores(oldSize)->remove();
        } catch (const std::exception& failure) {
            qCWarning(lcVoicePack, "the previous voice pack could not be deleted: %s", failure.what());
        }
        if (!self)
            co_return;
        scheduleRest();
        if (id == m_switchID)
            m_switchTask = {};
        co_return;
    }

    // The previous pack comes back; the new one stays on disk for the next attempt.
    bool reloaded = true;
    try {
        co_await m_transcriber.load(directoryOf(oldSize));
    } catch (...) {
        reloaded = false;
    }
    if (!self)
        co_return;
    setPhase(Phase::ready);
    // With nothing in memory the next dictation loads the pack again, as after an idle release.
    setIsResting(!reloaded);
    endSwitch(id, error, stop);
}

void VoicePack::clearTask(const std::stop_token& stop)
{
    // An observer of the last change may have started the next task already.
    if (m_taskStop.get_token() == stop)
        m_task = {};
}

void VoicePack::endSwitch(int id, const std::exception_ptr& error, const std::stop_token& stop)
{
    if (id != m_switchID)
        return;
    setSwitchProgress(std::nullopt);
    if (!stop.stop_requested() && !isCancellation(error))
        setSwitchProblem(describe(error));
    m_switchTask = {};
}

void VoicePack::cancelSwitch()
{
    setSwitchProblem(std::nullopt);
    if (!m_switchTask.isValid() || !m_current)
        return;
    ++m_switchID;
    const TaskHandle cancelled = std::exchange(m_switchTask, {});
    setSwitchProgress(std::nullopt);
    cancelled.cancel();

    std::vector<VoicePackSize> sizes;
    for (const VoicePackSize size : VoicePackSize::allCases()) {
        if (size != *m_current)
            sizes.push_back(size);
    }
    TaskHandle::start(this, [this, cancelled, sizes](std::stop_token) { return deleteAbandoned(cancelled, sizes); });
}

QCoro::Task<> VoicePack::deleteAbandoned(TaskHandle cancelled, std::vector<VoicePackSize> sizes)
{
    const QPointer<VoicePack> self(this);
    co_await cancelled.finished();
    // A switch started meanwhile may be downloading one of these sizes.
    if (!self || m_switchTask.isValid())
        co_return;
    for (const VoicePackSize size : sizes) {
        try {
            co_await m_stores(size)->remove();
        } catch (const std::exception& failure) {
            qCWarning(lcVoicePack, "an abandoned voice pack could not be deleted: %s", failure.what());
        }
        if (!self)
            co_return;
    }
}

// Idle release

void VoicePack::scheduleRest()
{
    m_restTask.cancel();
    if (!m_releasesMemoryWhenIdle || m_phase != Phase::ready || m_isResting)
        return;
    m_restTask = TaskHandle::start(this, [this](std::stop_token stop) { return rest(std::move(stop)); });
}

QCoro::Task<> VoicePack::rest(std::stop_token stop)
{
    const QPointer<VoicePack> self(this);
    const bool elapsed = co_await m_clock.sleepUnlessStopped(idleDelay, stop);
    if (!elapsed || !self)
        co_return;
    if (m_phase != Phase::ready || !canChange())
        co_return;
    m_transcriber.releaseIfIdle();
    setIsResting(!m_transcriber.isLoaded());
}

void VoicePack::noteUse()
{
    m_restTask.cancel();
    if (m_isResting)
        wake();
}

void VoicePack::wake()
{
    // A swap or an install is loading the pack already; a wake would cancel that load.
    if (!m_current || m_phase == Phase::loading)
        return;
    setIsResting(false);
    setIsWaking(true);
    // Starts the load at once, so a dictation starting now finds it under way and waits for it.
    reloadAfterRest(*m_current, m_clock.now());
}

QCoro::Task<> VoicePack::reloadAfterRest(VoicePackSize size, Clock::Duration start)
{
    const QPointer<VoicePack> self(this);
    std::exception_ptr error;
    try {
        co_await m_transcriber.load(directoryOf(size));
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    m_analytics.modelLoadFinished(size, Trigger::wake, resultOf(error, {}), secondsSince(start));
    // The transcriber forgot the pack with the failed load: the next dictation wakes it again.
    if (error && !isCancellation(error))
        setIsResting(true);
    setIsWaking(false);
}

void VoicePack::setReleasesMemoryWhenIdle(bool releases)
{
    if (m_releasesMemoryWhenIdle != releases) {
        m_releasesMemoryWhenIdle = releases;
        emit releasesMemoryWhenIdleChanged();
    }
    m_settings.setValue(releasesWhenIdleKey, releases);
    if (releases) {
        scheduleRest();
        return;
    }
    m_restTask.cancel();
    if (m_isResting)
        wake();
}

// Fields

void VoicePack::setCurrent(std::optional<VoicePackSize> size)
{
    if (m_current != size) {
        m_current = size;
        emit currentChanged();
    }
    if (m_isOnDisk != size.has_value()) {
        m_isOnDisk = size.has_value();
        emit isOnDiskChanged();
    }
    m_analytics.setVoicePack(size);
}

void VoicePack::setSize(VoicePackSize size)
{
    if (m_size != size) {
        m_size = size;
        emit sizeChanged();
    }
    m_settings.setValue(sizeKey, size.rawValue());
}

void VoicePack::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
}

void VoicePack::setProblem(std::optional<QString> problem)
{
    if (m_problem == problem)
        return;
    m_problem = std::move(problem);
    emit problemChanged();
}

void VoicePack::setProgress(const ModelDownloadProgress& progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    emit progressChanged();
}

void VoicePack::setRemaining(std::optional<std::chrono::seconds> remaining)
{
    if (m_remaining == remaining)
        return;
    m_remaining = remaining;
    emit remainingChanged();
}

void VoicePack::setSwitchRemaining(std::optional<std::chrono::seconds> remaining)
{
    if (m_switchRemaining == remaining)
        return;
    m_switchRemaining = remaining;
    emit switchRemainingChanged();
}

void VoicePack::setSwitchProgress(std::optional<ModelDownloadProgress> progress)
{
    if (m_switchProgress == progress)
        return;
    m_switchProgress = progress;
    emit switchProgressChanged();
}

void VoicePack::setSwitchProblem(std::optional<QString> problem)
{
    if (m_switchProblem == problem)
        return;
    m_switchProblem = std::move(problem);
    emit switchProblemChanged();
}

void VoicePack::setIsResting(bool resting)
{
    if (m_isResting == resting)
        return;
    m_isResting = resting;
    emit isRestingChanged();
}

void VoicePack::setIsWaking(bool waking)
{
    if (m_isWaking == waking)
        return;
    m_isWaking = waking;
    emit isWakingChanged();
}

double VoicePack::secondsSince(Clock::Duration start) const
{
    return AppAnalytics::secondsSince(start, m_clock);
}

ModelDownloadProgress VoicePack::freshProgress(std::optional<VoicePackSize> size)
{
    return {ModelDownloadProgress::Stage::downloading, 0, size ? size->model().totalBytes() : 0};
}

std::filesystem::path VoicePack::directoryOf(VoicePackSize size)
{
    return size.model().defaultDirectory().toStdString();
}

} // namespace murvel
