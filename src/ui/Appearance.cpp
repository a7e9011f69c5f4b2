#include "ui/Appearance.h"

#include "ui/PaneScrollArea.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QSvgRenderer>
#include <QWidget>
#include <optional>

namespace murvel {
namespace {

// "3.circle": a numbered circle, as the setup flow numbers its steps.
std::optional<QString> circledNumber(const QString& name)
{
    static const QRegularExpression numbered(QStringLiteral("^(\\d+)\\.circle$"));
    const auto match = numbered.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

void drawNumber(QPainter& painter, const QString& number, int size)
{
    QFont font = painter.font();
    font.setPixelSize(std::max(1, qRound(size * (number.size() > 1 ? 0.45 : 0.58))));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, number);
}

} // namespace

QColor secondaryTextColor(const QPalette& palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.6);
    return color;
}

void useSecondaryText(QWidget& widget, const QPalette& palette)
{
    QPalette own = widget.palette();
    own.setColor(QPalette::WindowText, secondaryTextColor(palette));
    widget.setPalette(own);
}

QFont scaledFont(const QFont& base, qreal factor)
{
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * factor);
    else
        font.setPixelSize(qRound(base.pixelSize() * factor));
    return font;
}

QIcon symbolIcon(const QString& name, const QColor& color)
{
    const auto number = circledNumber(name);
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(number ? QStringLiteral("circle") : name));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        if (number)
            drawNumber(painter, *number, size);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QProgressBar* makeSmallProgress(QWidget* parent)
{
    constexpr int width = 60;
    constexpr int height = 6;
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setFixedSize(width, height);
    bar->setStyleSheet(QStringLiteral("QProgressBar { border: none; border-radius: 3px; background: palette(mid); }"
                                      "QProgressBar::chunk { border-radius: 3px; background: palette(highlight); }"));
    return bar;
}

QLabel* makePaneTitle(const QString& text, QWidget* parent)
{
    auto* title = new QLabel(text, parent);
    QFont font = scaledFont(title->font(), 1.4);
    font.setBold(true);
    title->setFont(font);
    return title;
}

void setPaneSpacing(QLayout& layout)
{
    layout.setContentsMargins(20, 16, 20, 16);
    layout.setSpacing(16);
}

void scrollInPane(QWidget* form, QWidget& pane)
{
    auto* scroll = new PaneScrollArea(form, &pane);
    auto* layout = new QVBoxLayout(&pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

void makeTextsSelectable(QWidget& widget)
{
    for (auto* label : widget.findChildren<QLabel*>())
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

} // namespace murvel
