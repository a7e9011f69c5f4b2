#pragma once

#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace murvel {

// The pill's dark heads-up background, cut to a rounded rectangle. Drawn translucent where a compositor
// blends it with the desktop, opaque where nothing would.
class ActiveMaterial {
public:
    explicit ActiveMaterial(double cornerRadius) : m_cornerRadius(cornerRadius) {}

    double cornerRadius() const { return m_cornerRadius; }
    QPainterPath shape(const QRectF& rect) const;
    void paint(QPainter& painter, const QRectF& rect, bool translucent) const;

private:
    double m_cornerRadius;
};

} // namespace murvel
