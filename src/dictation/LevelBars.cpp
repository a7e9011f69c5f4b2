#include "dictation/LevelBars.h"

#include "dictation/OverlayPalette.h"

#include <QCoreApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace murvel {

namespace {
constexpr int tallestBar = 21;
}

LevelBars::LevelBars(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QCoreApplication::translate("LevelBars", "Recording level"));
    m_animation.setDuration(120);
    m_animation.setEasingCurve(QEasingCurve::OutQuad);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shownLevel = value.toFloat();
        update();
    });
}

double LevelBars::barHeight(float level, int index)
{
    const double clamped = std::clamp(double(level), 0.0, 1.0);
    return clamped * (16 - 4 * std::abs(index - 2)) + 5;
}

void LevelBars::setLevel(float level)
{
    if (level == m_level)
        return;
    m_level = level;
    m_animation.stop();
    if (!isVisible()) {
        // Nothing on screen to ease from.
        m_shownLevel = level;
        update();
        return;
    }
    m_animation.setStartValue(m_shownLevel);
    m_animation.setEndValue(level);
    m_animation.start();
}

void LevelBars::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

QSize LevelBars::sizeHint() const
{
    return QSize(int(std::ceil(barCount * barWidth + (barCount - 1) * barSpacing)), tallestBar);
}

void LevelBars::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_active ? OverlayPalette::orange() : OverlayPalette::secondary());
    const double totalWidth = barCount * barWidth + (barCount - 1) * barSpacing;
    double x = (width() - totalWidth) / 2;
    for (int i = 0; i < barCount; ++i) {
        const double height = barHeight(m_shownLevel, i);
        painter.drawRoundedRect(QRectF(x, (this->height() - height) / 2, barWidth, height), barWidth / 2, barWidth / 2);
        x += barWidth + barSpacing;
    }
}

} // namespace murvel
