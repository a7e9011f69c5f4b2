#pragma once

#include "asr/SpeechModelRuntime.h"
#include "shortcuts/ShortcutCenter.h"

#include <QObject>
#include <filesystem>
#include <memory>

namespace murvel {

class AppAnalytics;
class Dictation;
class Settings;
class Transcriber;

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

    Dictation& dictation();
    ShortcutCenter& shortcuts();
    Transcriber& transcriber();

    // What a press of the trigger does to the dictation.
    static ShortcutCenter::PressResult pressed(Dictation& dictation);
    // Another key or click during a hold that started the dictation.
    static void interfered(Dictation& dictation, double heldSeconds);

private:
    struct Desktop;
    std::unique_ptr<Desktop> m_desktop;
};

} // namespace murvel
