#pragma once

#include "app/AppModel.h"

#include <memory>

namespace murvel {

class AppAnalytics;
class Settings;
class UpdateFramework;
class ApplicationWindows;

// The real desktop under the application: X11 input, windows, clipboard and paste, AT-SPI, PulseAudio,
// the desktop's grants and the update feed. One instance, made before the application model.
class DesktopServices {
public:
    // Throws MurvelError when there is no X display to work with.
    explicit DesktopServices(Settings& settings);
    ~DesktopServices();
    DesktopServices(const DesktopServices&) = delete;
    DesktopServices& operator=(const DesktopServices&) = delete;

    // What the application model needs, over these layers and the given voice pack stores and runtime.
    AppModel::Services modelServices(PackStoreFactory packStores, std::shared_ptr<asr::SpeechModelRuntime> runtime,
                                     AppAnalytics& analytics);

    Clock& clock();
    ApplicationWindows& windows();
    UpdateFramework& updates();

private:
    struct Layers;
    Settings& m_settings;
    std::unique_ptr<Layers> m_layers;
};

} // namespace murvel
