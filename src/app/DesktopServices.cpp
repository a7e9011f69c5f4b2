#include "app/DesktopServices.h"

#include "BuildConfig.h"
#include "common/MurvelError.h"
#include "common/SystemClock.h"
#include "dictation/TextInsertion.h"
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/feed/FeedUpdateFramework.h"
#include "platform/pulse/PulseAudioInputEngine.h"
#include "platform/qt/DesktopPrivacyAccess.h"
#include "platform/qt/QtApplicationWindows.h"
#include "platform/qt/QtUpdatePrompt.h"
#include "platform/x11/X11DesktopEffects.h"
#include "platform/x11/X11InputService.h"
#include "platform/x11/X11KeySender.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11Workspace.h"

#include <QCoreApplication>

namespace murvel {

namespace {

std::unique_ptr<X11Pasteboard> openPasteboard(const QString& selection)
{
    auto pasteboard = X11Pasteboard::open(selection);
    if (!pasteboard)
        throw MurvelError::message(
            QCoreApplication::translate("DesktopServices", "Dictation needs an X11 desktop session."));
    return pasteboard;
}

} // namespace

// In the order they depend on each other.
struct DesktopServices::Layers {
    explicit Layers(Settings& settings)
        : accessibility([this] { return workspace.frontmostProcess(); }),
          pasteboard(openPasteboard(QStringLiteral("CLIPBOARD"))),
          primarySelection(openPasteboard(QStringLiteral("PRIMARY"))),
          insertion({accessibility, workspace, clock, *pasteboard, *primarySelection, keySender, input}),
          privacy(keySender),
          updatePrompt(QString::fromLatin1(build::version)),
          updates(FeedUpdater::Environment::system(settings, updatePrompt))
    {
    }

    SystemClock clock;
    X11InputService input;
    X11Workspace workspace;
    AtspiAccessibility accessibility;
    std::unique_ptr<X11Pasteboard> pasteboard;
    std::unique_ptr<X11Pasteboard> primarySelection;
    X11KeySender keySender;
    TextInsertion insertion;
    X11DesktopEffects effects;
    DesktopPrivacyAccess privacy;
    QtApplicationWindows windows;
    QtUpdatePrompt updatePrompt;
    FeedUpdateFramework updates;
};

DesktopServices::DesktopServices(Settings& settings)
    : m_settings(settings), m_layers(std::make_unique<Layers>(settings))
{
}

DesktopServices::~DesktopServices() = default;

AppModel::Services DesktopServices::modelServices(PackStoreFactory packStores,
                                                  std::shared_ptr<asr::SpeechModelRuntime> runtime,
                                                  AppAnalytics& analytics)
{
    Layers& layers = *m_layers;
    return {layers.privacy,     std::move(packStores), std::move(runtime), layers.input,
            &PulseAudioInputEngine::create, layers.insertion, *layers.pasteboard, layers.workspace,
            layers.effects,     m_settings,            analytics,          layers.clock};
}

Clock& DesktopServices::clock() { return m_layers->clock; }
ApplicationWindows& DesktopServices::windows() { return m_layers->windows; }
UpdateFramework& DesktopServices::updates() { return m_layers->updates; }

} // namespace murvel
