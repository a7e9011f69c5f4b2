#include "dictation/OverlayView.h"

#include "dictation/OverlayPill.h"

#include <QBitmap>
#include <QPainter>
#include <cmath>

namespace murvel {

namespace {
// A critically damped spring (no bounce) with a response of 0.25 s, run over the animation's 450 ms and
// scaled to end exactly at 1.
constexpr int springDuration = 450;
qreal spring(qreal progress)
{
    constexpr double omega = 2 * M_PI / 0.25 * (springDuration / 1000.0);
    const auto at = [](double t) { return 1 - (1 + omega * t) * std::exp(-omega * t); };
    return at(progress) / at(1);
}
} // namespace

OverlayView::OverlayView(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint),
      m_content(new OverlayContent), m_pill(new OverlayPill(m_content, this))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(panelSize);

    QEasingCurve curve;
    curve.setCustomType(spring);
    m_resize.setEasingCurve(curve);
    m_resize.setDuration(springDuration);
    connect(&m_resize, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { movePill(value.toRect()); });
    movePill(pillGeometry(m_content->sizeHint()));
}

QRect OverlayView::pillGeometry(QSize contentSize)
{
    const int width = std::min(contentSize.width(), panelSize.width());
    const int height = std::min(contentSize.height(), panelSize.height() - bottomPadding);
    return QRect((panelSize.width() - width) / 2, panelSize.height() - bottomPadding - height, width, height);
}

std::optional<QPoint> OverlayView::placement(const QList<ScreenArea>& screens, std::optional<qsizetype> mainScreen,
                                             QPoint cursor)
{
    const ScreenArea* chosen = nullptr;
    for (const ScreenArea& screen : screens) {
        if (screen.frame.contains(cursor)) {
            chosen = &screen;
            break;
        }
    }
    if (!chosen && mainScreen && *mainScreen >= 0 && *mainScreen < screens.size())
        chosen = &screens[*mainScreen];
    if (!chosen)
        return std::nullopt;
    const QRect& area = chosen->available;
    return QPoint(area.x() + area.width() / 2 - panelSize.width() / 2, area.y() + area.height() - panelSize.height());
}

const OverlayContent::State& OverlayView::state() const
{
    return m_content->state();
}

void OverlayView::setState(const OverlayContent::State& state)
{
    const OverlayContent::State& before = m_content->state();
    const bool reshapes = state.phase != before.phase || state.liveTranscript.isEmpty() != before.liveTranscript.isEmpty();
    m_content->setState(state);
    const QRect target = pillGeometry(m_content->sizeHint());
    if (state.reduceMotion || !isVisible()) {
        m_resize.stop();
        movePill(target);
    } else if (m_resize.state() == QAbstractAnimation::Running) {
        m_resize.setEndValue(target);
    } else if (reshapes && target != m_pill->geometry()) {
        m_resize.setStartValue(m_pill->geometry());
        m_resize.setEndValue(target);
        m_resize.start();
    } else {
        movePill(target);
    }
}

void OverlayView::setCompositing(bool compositing)
{
    if (compositing == m_compositing)
        return;
    m_compositing = compositing;
    m_pill->setTranslucent(compositing);
    updateMask();
}

void OverlayView::movePill(const QRect& geometry)
{
    if (geometry == m_pill->geometry())
        return;
    m_pill->setGeometry(geometry);
    updateMask();
}

void OverlayView::updateMask()
{
    if (m_compositing) {
        clearMask();
        return;
    }
    // Without a compositor the window's transparent parts would show black: cut it to the pill.
    QBitmap bitmap(size());
    bitmap.fill(Qt::color0);
    QPainter painter(&bitmap);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.translate(m_pill->pos());
    painter.drawPath(m_pill->shape());
    painter.end();
    setMask(bitmap);
}

} // namespace murvel
