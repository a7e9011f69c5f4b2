#include "app/DictationWiring.h"

#include "common/AppAnalytics.h"
#include "common/Log.h"
#include "common/MurvelError.h"
#include "dictation/RecordingOverlay.h"
#include "platform/Settings.h"
#include "platform/pulse/PulseAudioInputEngine.h"
#include "voicepack/ModelCatalogue.h"
#include "voicepack/ModelStore.h"
#include "voicepack/VoicePackSize.h"

#include <QCoreApplication>

namespace murvel {

DictationWiring::DictationWiring(const Settings& settings, AppAnalytics& analytics,
                                 std::shared_ptr<asr::SpeechModelRuntime> runtime, QObject* parent)
    : QObject(parent),
      m_accessibility([this] {
          const auto front = m_workspace.frontmostApplication();
          return front ? front->processID : 0;
      }),
      m_pasteboard(openPasteboard()),
      m_hotKeys(m_input),
      m_shortcuts(m_hotKeys, m_clock, settings),
      m_capture(&PulseAudioInputEngine::create),
      m_transcriber(std::move(runtime)),
      m_insertion({m_accessibility, m_workspace, m_clock, *m_pasteboard, m_keySender, m_input}),
      m_dictation({m_transcriber, m_hotKeys, m_capture, m_insertion, *m_pasteboard, m_workspace, analytics, m_clock})
{
    m_shortcuts.pressed = [this] { return pressed(); };
    m_shortcuts.finish = [this] { m_dictation.finish(); };
    m_shortcuts.interfered = [this](double heldSeconds) { interfered(heldSeconds); };
    m_dictation.onEnded = [this] { m_shortcuts.clearPress(); };
    m_dictation.makeOverlay = [this](Dictation& dictation) {
        return std::make_unique<RecordingOverlay>(dictation, &m_shortcuts, m_desktopEffects);
    };
}

DictationWiring::~DictationWiring()
{
    m_shortcuts.stop();
    m_load.cancel();
    m_dictation.teardown();
}

std::unique_ptr<X11Pasteboard> DictationWiring::openPasteboard()
{
    auto pasteboard = X11Pasteboard::open();
    if (!pasteboard)
        throw MurvelError::message(
            QCoreApplication::translate("DictationWiring", "Dictation needs an X11 desktop session."));
    return pasteboard;
}

std::filesystem::path DictationWiring::voicePackDirectory(const Settings& settings)
{
    const auto size = VoicePackSize::fromRawValue(settings.stringValue(QStringLiteral("VoicePackSize")).value_or(QString()))
                          .value_or(VoicePackSize::standard);
    return ModelCatalogue::builtIn().model(size).defaultDirectory().toStdString();
}

void DictationWiring::start(const std::filesystem::path& voicePack)
{
    if (std::filesystem::exists(voicePack / ModelStore::markerName)) {
        m_load = TaskHandle::start(this, [this, voicePack](std::stop_token stop) -> QCoro::Task<> {
            try {
                co_await m_transcriber.load(voicePack, stop);
            } catch (const std::exception& error) {
                qCWarning(lcVoicePack, "The voice pack could not be loaded: %s", error.what());
            }
        });
    } else {
        qCInfo(lcVoicePack, "No complete voice pack yet; dictation will ask for one");
    }
    m_shortcuts.apply();
}

// Starts a dictation, or lets the press finish the one recording.
ShortcutCenter::PressResult DictationWiring::pressed()
{
    switch (m_dictation.phase()) {
    case Dictation::Phase::finishing:
    case Dictation::Phase::cancelling:
    case Dictation::Phase::inserting:
        return ShortcutCenter::PressResult::ignored;
    case Dictation::Phase::recording:
        return ShortcutCenter::PressResult::finishOnRelease;
    case Dictation::Phase::idle:
        break;
    }
    m_dictation.start();
    return m_dictation.phase() == Dictation::Phase::recording ? ShortcutCenter::PressResult::started
                                                              : ShortcutCenter::PressResult::ignored;
}

// Another key or click during the hold was meant for something else, unless the user was plainly
// dictating already.
void DictationWiring::interfered(double heldSeconds)
{
    if (heldSeconds >= ShortcutCenter::holdThreshold && !m_dictation.liveTranscript().isEmpty())
        return;
    m_dictation.cancel(Dictation::Discard::accidental);
}

} // namespace murvel
