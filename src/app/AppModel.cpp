#include "app/AppModel.h"

#include "app/AppUpdater.h"
#include "app/History.h"
#include "common/TaskHandle.h"
#include "dictation/RecordingOverlay.h"
#include "platform/Settings.h"
#include "shortcuts/HotKeys.h"
#include "shortcuts/ModifierTrigger.h"

#include <QCoreApplication>

namespace murvel {

AppModel::AppModel(History& history, Services services, QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_permissions(m_services.privacy),
      m_voicePack(m_services.packStores, m_services.runtime, m_services.settings, m_services.analytics,
                  m_services.clock),
      m_history(history),
      m_hotKeys(std::make_unique<HotKeys>(m_services.input)),
      m_shortcut(*m_hotKeys, m_services.clock, m_services.settings),
      m_capture(m_services.audioInput),
      m_dictation({m_voicePack.transcriber(), *m_hotKeys, m_capture, m_services.insertion, m_services.pasteboard,
                   m_services.workspace, m_services.analytics, m_services.clock}),
      m_hasCompletedSetup(m_services.settings.boolValue(hasCompletedSetupKey).value_or(false))
{
    wireDictation();
    wireShortcut();
    wireServices();
    followReadiness();
}

AppModel::~AppModel() = default;

// The services live as long as the model, so the callbacks hold them by plain reference.
void AppModel::wireDictation()
{
    m_dictation.startBlocker = [this] { return startBlockerMessage(); };
    m_dictation.onStarted = [&voicePack = m_voicePack] { voicePack.noteUse(); };
    m_dictation.isModelLoading = [&voicePack = m_voicePack] { return voicePack.isWaking(); };
    m_dictation.onEnded = [&shortcut = m_shortcut, &voicePack = m_voicePack] {
        shortcut.clearPress();
        voicePack.scheduleRest();
    };
    m_dictation.onResult = [&history = m_history](const QString& text) { history.add(text); };
    m_dictation.makeOverlay = [&shortcut = m_shortcut, &effects = m_services.effects](Dictation& dictation) {
        return std::make_unique<RecordingOverlay>(dictation, &shortcut, effects);
    };
}

void AppModel::wireShortcut()
{
    m_shortcut.pressed = [this] { return pressed(); };
    m_shortcut.finish = [&dictation = m_dictation] { dictation.finish(); };
    m_shortcut.interfered = [this](double heldSeconds) { interfered(heldSeconds); };
}

void AppModel::wireServices()
{
    m_permissions.onAccessibilityGranted = [&shortcut = m_shortcut] { shortcut.modifierTrigger().start(); };
    m_voicePack.canChange = [&dictation = m_dictation] { return dictation.phase() == Dictation::Phase::idle; };
    m_voicePack.onReadyAfterDownload = [this] { announceReady(); };
}

void AppModel::followReadiness()
{
    for (auto changed : {&Permissions::microphoneStatusChanged, &Permissions::accessibilityGrantedChanged})
        connect(&m_permissions, changed, this, &AppModel::readinessChanged);
    for (auto changed : {&VoicePack::phaseChanged, &VoicePack::isOnDiskChanged})
        connect(&m_voicePack, changed, this, &AppModel::readinessChanged);
    for (auto changed : {&ShortcutCenter::triggerChanged, &ShortcutCenter::errorChanged})
        connect(&m_shortcut, changed, this, &AppModel::readinessChanged);
}

AppUpdater* AppModel::updater() const
{
    return m_updater;
}

void AppModel::setUpdater(AppUpdater* updater)
{
    if (m_updater == updater)
        return;
    if (m_updater)
        m_updater->disconnect(this);
    m_updater = updater;
    if (updater) {
        for (auto changed : {&AppUpdater::isInstallingChanged, &AppUpdater::requiredUpdateVersionChanged})
            connect(updater, changed, this, &AppModel::readinessChanged);
        connect(updater, &QObject::destroyed, this, &AppModel::readinessChanged);
    }
    emit readinessChanged();
}

void AppModel::setPane(Pane pane)
{
    if (m_pane == pane)
        return;
    m_pane = pane;
    emit paneChanged();
}

std::optional<AppModel::Blocker> AppModel::blockerFor(VoicePack::Phase phase)
{
    using Phase = VoicePack::Phase;
    switch (phase) {
    case Phase::checking:
    case Phase::loading:
        return Blocker{Blocker::Kind::voicePackLoading};
    case Phase::missing:
    case Phase::cancellingDownload:
        return Blocker{Blocker::Kind::voicePackMissing};
    case Phase::downloading:
    case Phase::verifying:
        return Blocker{Blocker::Kind::voicePackDownloading};
    case Phase::removing:
        return Blocker{Blocker::Kind::voicePackRemoving};
    case Phase::failed:
        return Blocker{Blocker::Kind::voicePackFailed};
    case Phase::ready:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<AppModel::Blocker> AppModel::blocker() const
{
    if (m_updater)
        if (std::optional<QString> title = m_updater->blockerTitle())
            return Blocker::update(*title);
    if (!m_permissions.allGranted())
        return Blocker{Blocker::Kind::permissions};
    return blockerFor(m_voicePack.phase());
}

bool AppModel::isReadyToDictate() const
{
    return !blocker() && m_shortcut.triggerDescription().has_value();
}

bool AppModel::canCompleteSetup() const
{
    return m_voicePack.isOnDisk() && m_permissions.allGranted();
}

// Also while the pack is on its way, or being checked or loaded.
bool AppModel::canGetStarted() const
{
    return m_permissions.allGranted() && (m_voicePack.isOnDisk() || VoicePack::isBusy(m_voicePack.phase()));
}

QString AppModel::message(const Blocker& blocker, WayIn wayIn)
{
    using Kind = Blocker::Kind;
    const auto byWayIn = [wayIn](const char* window, const char* systemTray, const char* reopening) {
        switch (wayIn) {
        case WayIn::window:
            return QCoreApplication::translate("AppModel", window);
        case WayIn::systemTray:
            return QCoreApplication::translate("AppModel", systemTray);
        case WayIn::reopening:
            break;
        }
        return QCoreApplication::translate("AppModel", reopening);
    };
    switch (blocker.kind) {
    case Kind::update:
        return blocker.title;
    case Kind::permissions:
        return byWayIn(QT_TRANSLATE_NOOP("AppModel", "Permission is needed. Allow it in the Murvel window."),
                       QT_TRANSLATE_NOOP("AppModel", "Permission is needed. Open Murvel from the system tray."),
                       QT_TRANSLATE_NOOP("AppModel", "Permission is needed. Open Murvel to allow it."));
    case Kind::voicePackDownloading:
        return QCoreApplication::translate("AppModel",
                                           "The voice pack is still downloading. You can dictate when it’s ready.");
    case Kind::voicePackLoading:
        return QCoreApplication::translate("AppModel", "The voice pack is loading. This takes a few seconds.");
    case Kind::voicePackRemoving:
    case Kind::voicePackMissing:
        return byWayIn(QT_TRANSLATE_NOOP("AppModel", "Download the voice pack in the Murvel window."),
                       QT_TRANSLATE_NOOP("AppModel", "Open Murvel from the system tray to download the voice pack."),
                       QT_TRANSLATE_NOOP("AppModel", "Open Murvel to download the voice pack."));
    case Kind::voicePackFailed:
        return byWayIn(QT_TRANSLATE_NOOP("AppModel", "Dictation isn’t ready yet. See the Murvel window for details."),
                       QT_TRANSLATE_NOOP("AppModel", "Dictation isn’t ready yet. Open Murvel from the system tray."),
                       QT_TRANSLATE_NOOP("AppModel", "Dictation isn’t ready yet. Open Murvel for details."));
    }
    return {};
}

std::optional<QString> AppModel::startBlockerMessage()
{
    // A grant given since the last look counts at once.
    m_permissions.refresh();
    const std::optional<Blocker> found = blocker();
    if (!found)
        return std::nullopt;
    if (found->kind == Blocker::Kind::update && m_updater)
        m_updater->checkForUpdates();
    return message(*found, wayIn());
}

void AppModel::setHasSystemTray(bool hasSystemTray)
{
    if (m_hasSystemTray == hasSystemTray)
        return;
    m_hasSystemTray = hasSystemTray;
    emit hasSystemTrayChanged();
}

// The window in front of the user comes first: it is where the user already is.
AppModel::WayIn AppModel::wayIn() const
{
    if (isWindowShown())
        return WayIn::window;
    return m_hasSystemTray ? WayIn::systemTray : WayIn::reopening;
}

ShortcutCenter::PressResult AppModel::pressed()
{
    using Phase = Dictation::Phase;
    using Result = ShortcutCenter::PressResult;
    switch (m_dictation.phase()) {
    case Phase::finishing:
    case Phase::cancelling:
    case Phase::inserting:
        return Result::ignored;
    case Phase::recording:
        return Result::finishOnRelease;
    case Phase::idle:
        break;
    }
    m_dictation.toggle();
    return m_dictation.phase() == Phase::recording ? Result::started : Result::ignored;
}

// The press was meant for something else, unless the user was plainly dictating already.
void AppModel::interfered(double heldSeconds)
{
    if (heldSeconds >= ShortcutCenter::holdThreshold && !m_dictation.liveTranscript().isEmpty())
        return;
    m_dictation.cancel(Dictation::Discard::accidental);
}

void AppModel::announceReady()
{
    const std::optional<QString> trigger = m_shortcut.triggerDescription();
    const QString text = trigger
        ? QCoreApplication::translate("AppModel", "The voice pack is ready. Hold %1 to speak.").arg(*trigger)
        : QCoreApplication::translate("AppModel", "The voice pack is ready. You can start dictating.");
    m_dictation.showIfIdle(text, MessageKind::success);
}

void AppModel::start()
{
    // The desktop reports the modifier keys without any grant: a trigger held before Accessibility is
    // granted reaches the start gate, which says what is missing. The grant installs the monitors again.
    m_shortcut.modifierTrigger().start();
    m_permissions.refresh();
    m_shortcut.apply();
    TaskHandle::start(this, [self = QPointer(this)](std::stop_token) { return prepareVoicePack(self); });
}

// A user who already has a voice pack and both grants skips the setup view.
QCoro::Task<> AppModel::prepareVoicePack(QPointer<AppModel> self)
{
    co_await self->m_voicePack.refresh();
    if (!self)
        co_return;
    if (self->canCompleteSetup())
        self->completeSetup();
    if (self->m_voicePack.isOnDisk())
        self->m_voicePack.prepare();
}

void AppModel::completeSetup()
{
    m_services.settings.setValue(hasCompletedSetupKey, true);
    if (m_hasCompletedSetup)
        return;
    m_hasCompletedSetup = true;
    emit hasCompletedSetupChanged();
}

void AppModel::shutdown()
{
    m_shortcut.stop();
    m_voicePack.cancelAll();
    m_dictation.teardown();
}

void AppModel::showWindow(std::optional<Pane> pane)
{
    if (pane)
        setPane(*pane);
    m_hasPendingWindowRequest = true;
    ++m_windowRequests;
    emit windowRequestsChanged();
}

bool AppModel::takePendingWindowRequest()
{
    return std::exchange(m_hasPendingWindowRequest, false);
}

} // namespace murvel
