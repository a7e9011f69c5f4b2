#include "ui/AllowedLabel.h"

#include "ui/Appearance.h"
#include "ui/Tint.h"

#include <QHBoxLayout>
#include <QLabel>

namespace murvel {

AllowedLabel::AllowedLabel(QWidget* parent) : QWidget(parent)
{
    constexpr int symbolSize = 16;
    auto* symbol = new QLabel(this);
    symbol->setPixmap(symbolIcon(QStringLiteral("checkmark.circle.fill"), colorOf(Tint::green, palette()))
                          .pixmap(QSize(symbolSize, symbolSize), devicePixelRatioF()));
    auto* text = new QLabel(tr("Allowed"), this);
    useSecondaryText(*text, palette());
    setAccessibleName(text->text());

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(symbol);
    layout->addWidget(text);
}

} // namespace murvel
