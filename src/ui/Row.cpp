#include "ui/Row.h"

#include "ui/Appearance.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace murvel {

Row::Row(QWidget* parent)
    : QWidget(parent), m_symbol(new QLabel(this)), m_title(new QLabel(this)), m_detail(new QLabel(this)),
      m_trailing(new QHBoxLayout)
{
    m_symbol->setFixedWidth(symbolColumnWidth);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_title->setTextFormat(Qt::PlainText);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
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
    m_title->setText(content.title);
    m_title->setWordWrap(content.titleWraps);
    m_detail->setVisible(content.detail.has_value());
    m_detail->setText(content.detail.value_or(QString()));
    // The reserved lines, even when the text is shorter; a longer text is cut at the last of them.
    if (content.reservedDetailLines > 0) {
        m_detail->setFixedHeight(m_detail->fontMetrics().lineSpacing() * content.reservedDetailLines);
    } else {
        m_detail->setMinimumHeight(0);
        m_detail->setMaximumHeight(QWIDGETSIZE_MAX);
    }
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
