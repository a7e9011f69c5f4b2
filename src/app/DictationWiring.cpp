#include "app/DictationWiring.h"

#include "common/AppAnalytics.h"
#include "common/Log.h"
#include "common/MurvelError.h"
#include "common/SystemClock.h"
#include "common/TaskHandle.h"
#include "dictation/AudioCapture.h"
#include "dictation/Dictation.h"
#include "dictation/RecordingOverlay.h"
#include "dictation/TextInsertion.h"
#include "dictation/Transcriber.h"
#include "platform/Settings.h"
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/pulse/PulseAudioInputEngine.h"
#include "platform/x11/X11DesktopEffects.h"
#include "platform/x11/X11InputService.h"
#include "platform/x11/X11KeySender.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11Workspace.h"
#include "shortcuts/HotKeys.h"
#include "shortcuts/ModifierTrigger.h"
#include "voicepack/ModelCatalogue.h"
#include "voicepack/ModelStore.h"
#include "voicepack/VoicePackSize.h"

#include <QCoreApplication>

namespace murvel {

namespace {

std::unique_ptr<X11Pasteboard> openPasteboard()
{
    auto pasteboard = X11Pasteboard::open();
    if (!pasteboard)
        throw MurvelError::message(
            QCoreApplication::translate("DictationWiring", "Dictation needs an X11 desktop session."));
    return pasteboard;
}

} // namespace

// Every service of the dictation, in the order they depend on each other.
struct DictationWiring::Desktop {
    Desktop(const Settings& settings, AppAnalytics& analytics, std::shared_ptr<asr::SpeechModelRuntime> runtime)
        : accessibility([this] {
              const auto front = workspace.frontmostApplication();
              return front ? front->processID : 0;
          }),
          pasteboard(openPasteboard()),
          hotKeys(input),
          shortcuts(hotKeys, clock, settings),
          capture(&PulseAudioInputEngine::create),
          transcriber(std::move(runtime)),
          insertion({accessibility, workspace, clock, *pasteboard, keySender, input}),
          dictation({transcriber, hotKeys, capture, insertion, *pasteboard, workspace, analytics, clock})
    {
    }

    SystemClock clock;
    X11InputService input;
    X11Workspace workspace;
    AtspiAccessibility accessibility;
    std::unique_ptr<X11Pasteboard> pasteboard;
    X11KeySender keySender;
    HotKeys hotKeys;
    ShortcutCenter shortcuts;
    AudioCapture capture;
    Transcriber transcriber;
    TextInsertion insertion;
    X11DesktopEffects desktopEffects; // outlives the overlay the dictation owns
    Dictation dictation;
    TaskHandle load;
};

DictationWiring::DictationWiring(const Settings& settings, AppAnalytics& analytics,
                                 std::shared_ptr<asr::SpeechModelRuntime> runtime, QObject* parent)
    : QObject(parent), m_desktop(std::make_unique<Desktop>(settings, analytics, std::move(runtime)))
{
    Dictation& session = m_desktop->dictation;
    ShortcutCenter& shortcuts = m_desktop->shortcuts;
    shortcuts.pressed = [&session] { return pressed(session); };
    shortcuts.finish = [&session] { session.finish(); };
    shortcuts.interfered = [&session](double heldSeconds) { interfered(session, heldSeconds); };
    session.onEnded = [&shortcuts] { shortcuts.clearPress(); };
    session.makeOverlay = [&shortcuts, &effects = m_desktop->desktopEffects](Dictation& dictation) {
        return std::make_unique<RecordingOverlay>(dictation, &shortcuts, effects);
    };
}

DictationWiring::~DictationWiring()
{
    m_desktop->shortcuts.stop();
    m_desktop->load.cancel();
    m_desktop->dictation.teardown();
}

Dictation& DictationWiring::dictation() { return m_desktop->dictation; }
ShortcutCenter& DictationWiring::shortcuts() { return m_desktop->shortcuts; }
Transcriber& DictationWiring::transcriber() { return m_desktop->transcriber; }

std::filesystem::path DictationWiring::voicePackDirectory(const Settings& settings)
{
    const auto size = VoicePackSize::fromRawValue(settings.stringValue(QStringLiteral("VoicePackSize")).value_or(QString()))
                          .value_or(VoicePackSize::standard);
    return ModelCatalogue::builtIn().model(size).defaultDirectory().toStdString();
}

void DictationWiring::start(const std::filesystem::path& voicePack)
{
    if (std::filesystem::exists(voicePack / ModelStore::markerName)) {
        Transcriber& transcriber = m_desktop->transcriber;
        m_desktop->load = TaskHandle::start(this, [&transcriber, voicePack](std::stop_token stop) -> QCoro::Task<> {
            try {
                co_await transcriber.load(voicePack, stop);
            } catch (const std::exception& error) {
                qCWarning(lcVoicePack, "The voice pack could not be loaded: %s", error.what());
            }
        });
    } else {
        qCInfo(lcVoicePack, "No complete voice pack yet; dictation will ask for one");
    }
    m_desktop->shortcuts.apply();
    m_desktop->shortcuts.modifierTrigger().start();
}

ShortcutCenter::PressResult DictationWiring::pressed(Dictation& dictation)
{
    switch (dictation.phase()) {
    case Dictation::Phase::finishing:
    case Dictation::Phase::cancelling:
    case Dictation::Phase::inserting:
        return ShortcutCenter::PressResult::ignored;
    case Dictation::Phase::recording:
        return ShortcutCenter::PressResult::finishOnRelease;
    case Dictation::Phase::idle:
        break;
    }
    dictation.start();
    return dictation.phase() == Dictation::Phase::recording ? ShortcutCenter::PressResult::started
                                                            : ShortcutCenter::PressResult::ignored;
}

// The press was meant for something else, unless the user was plainly dictating already.
void DictationWiring::interfered(Dictation& dictation, double heldSeconds)
{
    if (heldSeconds >= ShortcutCenter::holdThreshold && !dictation.liveTranscript().isEmpty())
        return;
    dictation.cancel(Dictation::Discard::accidental);
}

} // namespace murvel
