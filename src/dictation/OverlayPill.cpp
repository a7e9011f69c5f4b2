#include "dictation/OverlayPill.h"

#include "dictation/OverlayPalette.h"

#include <QPainter>

namespace murvel {

OverlayPill::OverlayPill(QWidget* content, QWidget* parent) : QWidget(parent), m_content(content)
{
    m_content->setParent(this);
}

void OverlayPill::setTranslucent(bool translucent)
{
    if (translucent == m_translucent)
        return;
    m_translucent = translucent;
    update();
}

QPainterPath OverlayPill::shape() const
{
    return m_material.shape(QRectF(rect()));
}

QSize OverlayPill::sizeHint() const
{
    return m_content->sizeHint();
}

void OverlayPill::resizeEvent(QResizeEvent*)
{
    m_content->setGeometry(rect());
}

void OverlayPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_material.paint(painter, QRectF(rect()), m_translucent);
    // The hairline sits inside the edge, so it is half a pixel in from the shape.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(OverlayPalette::separator(), 1));
    painter.setBrush(Qt::NoBrush);
    const QRectF inner = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(inner, cornerRadius - 0.5, cornerRadius - 0.5);
}

} // namespace murvel
