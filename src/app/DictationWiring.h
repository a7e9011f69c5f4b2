#pragma once

#include "asr/SpeechModelRuntime.h"
#include "common/SystemClock.h"
#include "common/TaskHandle.h"
#include "dictation/AudioCapture.h"
#include "dictation/Dictation.h"
#include "dictation/TextInsertion.h"
#include "dictation/Transcriber.h"
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/x11/X11DesktopEffects.h"
#include "platform/x11/X11InputService.h"
#include "platform/x11/X11KeySender.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11Workspace.h"
#include "shortcuts/HotKeys.h"
#include "shortcuts/ShortcutCenter.h"

#include <QObject>
#include <filesystem>
#include <memory>
#include <optional>

namespace murvel {

class AppAnalytics;
class Settings;

// Dictation on the desktop with the stored trigger: the X11, PulseAudio and AT-SPI services, the
// transcriber over `runtime`, and the trigger's press, release and interference driving the session.
class DictationWiring : public QObject {
public:
    // Throws MurvelError when there is no X display to work with.
    DictationWiring(const Settings& settings, AppAnalytics& analytics, std::shared_ptr<asr::SpeechModelRuntime> runtime,
                    QObject* parent = nullptr);
    ~DictationWiring() override;

    // The pack directory of the chosen size ("VoicePackSize", standard when unset).
    static std::filesystem::path voicePackDirectory(const Settings& settings);

    // Loads the voice pack when it is complete on disk, then switches the trigger on.
    void start(const std::filesystem::path& voicePack);

    Dictation& dictation() { return m_dictation; }
    ShortcutCenter& shortcuts() { return m_shortcuts; }
    Transcriber& transcriber() { return m_transcriber; }

private:
    static std::unique_ptr<X11Pasteboard> openPasteboard();
    ShortcutCenter::PressResult pressed();
    void interfered(double heldSeconds);

    SystemClock m_clock;
    X11InputService m_input;
    X11Workspace m_workspace;
    AtspiAccessibility m_accessibility;
    std::unique_ptr<X11Pasteboard> m_pasteboard;
    X11KeySender m_keySender;
    HotKeys m_hotKeys;
    ShortcutCenter m_shortcuts;
    AudioCapture m_capture;
    Transcriber m_transcriber;
    TextInsertion m_insertion;
    X11DesktopEffects m_desktopEffects; // outlives the overlay the dictation owns
    Dictation m_dictation;
    TaskHandle m_load;
};

} // namespace murvel
