#pragma once

#include "dictation/OverlayContent.h"

#include <QList>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

namespace murvel {

class OverlayPill;

// The overlay's window: a fixed transparent area at the bottom of the screen holding the pill near its
// lower edge. It never takes the keyboard focus, never activates the application, stays above other
// windows and lets every click through. The pill resizes with a short spring when the phase changes or
// live text appears or goes, unless the desktop asks for reduced motion.
class OverlayView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize panelSize{560, 150};
    static constexpr int bottomPadding = 36;

    struct ScreenArea {
        QRect frame;     // the whole screen
        QRect available; // without panels and docks
    };

    explicit OverlayView(QWidget* parent = nullptr);

    // Where the pill sits in the panel for content of `contentSize`: centred, above the bottom padding.
    static QRect pillGeometry(QSize contentSize);

    // The panel's top-left corner: centred at the bottom of the visible area of the first screen that
    // holds `cursor`, else of `mainScreen`; nothing when there is no screen to choose.
    static std::optional<QPoint> placement(const QList<ScreenArea>& screens, std::optional<qsizetype> mainScreen,
                                           QPoint cursor);

    void setState(const OverlayContent::State& state);
    const OverlayContent::State& state() const;
    // Whether a compositor blends the panel with the desktop; without one the panel is cut to the pill.
    void setCompositing(bool compositing);

    OverlayContent& content() { return *m_content; }
    OverlayPill& pill() { return *m_pill; }

private:
    void movePill(const QRect& geometry);
    void updateMask();

    OverlayContent* m_content;
    OverlayPill* m_pill;
    QVariantAnimation m_resize;
    bool m_compositing = true;
};

} // namespace murvel
