#pragma once

#include "dictation/OverlayContent.h"
#include "dictation/OverlayPresenter.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

namespace murvel {

class DesktopEffects;
class Dictation;
class OverlayView;
class ShortcutCenter;

// The floating pill that shows what the dictation is doing: built with the overlay, put on screen by
// show() at the bottom centre of the screen under the pointer, and taken down by hide(). It only reads
// the dictation and the shortcut centre. GUI thread only.
class RecordingOverlay final : public QObject, public OverlayPresenter {
    Q_OBJECT
public:
    // Builds the panel and its content; nothing is shown yet. `shortcut` may be null.
    RecordingOverlay(Dictation& dictation, ShortcutCenter* shortcut, DesktopEffects& effects, QObject* parent = nullptr);
    ~RecordingOverlay() override;

    // What the overlay shows of the dictation and the shortcut centre right now.
    static OverlayContent::State read(const Dictation& dictation, const ShortcutCenter* shortcut, bool reduceMotion);

    void show() override;
    void hide() override;

    OverlayView& panel() { return *m_panel; }

private:
    void refresh();

    Dictation& m_dictation;
    QPointer<ShortcutCenter> m_shortcut;
    const bool m_hasShortcutCenter;
    DesktopEffects& m_effects;
    const std::unique_ptr<OverlayView> m_panel;
};

} // namespace murvel
