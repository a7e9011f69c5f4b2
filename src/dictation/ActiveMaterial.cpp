#include "dictation/ActiveMaterial.h"

#include "dictation/OverlayPalette.h"

#include <QLinearGradient>
#include <QPainter>

namespace murvel {

QPainterPath ActiveMaterial::shape(const QRectF& rect) const
{
    QPainterPath path;
    path.addRoundedRect(rect, m_cornerRadius, m_cornerRadius);
    return path;
}

void ActiveMaterial::paint(QPainter& painter, const QRectF& rect, bool translucent) const
{
    QColor base = OverlayPalette::material();
    if (!translucent)
        base.setAlpha(255);
    // A faint top light gives the flat fill some depth, as a frosted material has.
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, base.lighter(118));
    gradient.setColorAt(1, base);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawPath(shape(rect));
    painter.restore();
}

} // namespace murvel
