#include "ui/SymbolImage.h"

#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace murvel {
namespace {

// "checkmark.circle.fill" is drawn by checkmark-circle-fill.svg.
QString iconPath(const QString& systemImage)
{
    return QStringLiteral(":/icons/%1.svg").arg(QString(systemImage).replace(QLatin1Char('.'), QLatin1Char('-')));
}

std::optional<QString> circledNumber(const QString& systemImage)
{
    static const QRegularExpression numbered(QStringLiteral("^(\\d+)\\.circle$"));
    const auto match = numbered.match(systemImage);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

void drawNumber(QPainter& painter, const QString& number, int size)
{
    QFont font = painter.font();
    font.setPixelSize(std::max(1, int(size * (number.size() > 1 ? 0.45 : 0.58))));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, number);
}

} // namespace

QPixmap symbolPixmap(const QString& systemImage, const QColor& color, int size, qreal devicePixelRatio)
{
    const auto number = circledNumber(systemImage);
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QSvgRenderer(iconPath(number ? QStringLiteral("circle") : systemImage)).render(&painter, QRectF(0, 0, size, size));
    if (number)
        drawNumber(painter, *number, size);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(0, 0, size, size), color);
    return pixmap;
}

} // namespace murvel
