#include "ui/Row.h"

#include "ui/Appearance.h"
#include "ui/LineLimitedLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace murvel {

Row::Row(QWidget* parent)
    : QWidget(parent), m_symbol(new QLabel(this)), m_title(new LineLimitedLabel(this)),
      m_detail(new LineLimitedLabel(this)),
      m_trailing(new QHBoxLayout)
{
    m_symbol->setFixedWidth(symbolColumnWidth);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_detail->setVisible(false);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_symbol, 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);
    layout->addStretch();
    layout->addLayout(m_trailing);
    m_trailing->setAlignment(Qt::AlignVCenter);
}

void Row::setContent(const Content& content)
{
    if (content == m_content)
        return;
    m_content = content;
    display();
}

void Row::display()
{
    const Content& content = m_content;
    m_title->setMaxLines(content.titleWraps ? 0 : 1);
    m_title->setFullText(content.title);
    m_detail->setVisible(content.detail.has_value());
    m_detail->setMaxLines(content.reservedDetailLines);
    m_detail->setReservedLines(content.reservedDetailLines);
    m_detail->setFullText(content.detail.value_or(QString()));
    m_symbol->setAccessibleName(content.systemImage);
    m_symbol->setPixmap(symbolIcon(content.systemImage, colorOf(content.tint, palette()))
                            .pixmap(QSize(symbolSize, symbolSize), devicePixelRatioF()));
    useSecondaryText(*m_detail, palette());
}

void Row::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        display();
}

} // namespace murvel
