#include "dictation/RecordingOverlay.h"

#include "dictation/Dictation.h"
#include "dictation/OverlayView.h"
#include "platform/DesktopEffects.h"
#include "shortcuts/ShortcutCenter.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace murvel {

RecordingOverlay::RecordingOverlay(Dictation& dictation, ShortcutCenter* shortcut, DesktopEffects& effects, QObject* parent)
    : QObject(parent), m_dictation(dictation), m_shortcut(shortcut), m_hasShortcutCenter(shortcut != nullptr),
      m_effects(effects), m_panel(std::make_unique<OverlayView>())
{
    for (auto signal : {&Dictation::phaseChanged, &Dictation::heardSpeechChanged, &Dictation::liveTranscriptChanged,
                        &Dictation::elapsedChanged, &Dictation::levelChanged, &Dictation::waitingForKeysChanged,
                        &Dictation::messageChanged, &Dictation::messageKindChanged, &Dictation::destinationLabelChanged})
        connect(&dictation, signal, this, &RecordingOverlay::refresh);
    if (shortcut) {
        for (auto signal : {&ShortcutCenter::triggerChanged, &ShortcutCenter::errorChanged, &ShortcutCenter::pressChanged})
            connect(shortcut, signal, this, &RecordingOverlay::refresh);
    }
    connect(&effects, &DesktopEffects::reducesMotionChanged, this, &RecordingOverlay::refresh);
    refresh();
}

RecordingOverlay::~RecordingOverlay() = default;

OverlayContent::State RecordingOverlay::read(const Dictation& dictation, const ShortcutCenter* shortcut, bool reduceMotion)
{
    OverlayContent::State state;
    state.phase = dictation.phase();
    state.heardSpeech = dictation.heardSpeech();
    state.liveTranscript = dictation.liveTranscript();
    state.elapsed = dictation.elapsed();
    state.level = dictation.level();
    state.waitingForKeys = dictation.waitingForKeys();
    state.message = dictation.message();
    state.messageKind = dictation.messageKind();
    state.destinationLabel = dictation.destinationLabel();
    state.modelLoading = dictation.modelIsLoading();
    state.hasShortcutCenter = shortcut != nullptr;
    if (shortcut) {
        state.triggerDescription = shortcut->triggerDescription();
        state.isHolding = shortcut->isHolding();
    }
    state.reduceMotion = reduceMotion;
    return state;
}

void RecordingOverlay::refresh()
{
    m_panel->setState(read(m_dictation, m_hasShortcutCenter ? m_shortcut.data() : nullptr, m_effects.reducesMotion()));
}

void RecordingOverlay::show()
{
    if (!m_panel->isVisible()) {
        QList<OverlayView::ScreenArea> screens;
        std::optional<qsizetype> main;
        const QList<QScreen*> all = QGuiApplication::screens();
        for (QScreen* screen : all) {
            if (screen == QGuiApplication::primaryScreen())
                main = screens.size();
            screens.append({screen->geometry(), screen->availableGeometry()});
        }
        if (const auto origin = OverlayView::placement(screens, main, QCursor::pos()))
            m_panel->move(*origin);
        m_panel->setCompositing(m_effects.isCompositing());
        refresh();
        m_panel->show();
    }
    m_panel->raise();
}

void RecordingOverlay::hide()
{
    m_panel->hide();
}

} // namespace murvel
