#include "ui/HistoryRow.h"

#include "ui/Appearance.h"
#include "ui/CopyButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace murvel {

HistoryRow::HistoryRow(const History::Entry& entry, Pasteboard& pasteboard, Clock& clock, QWidget* parent)
    : QWidget(parent), m_entry(entry), m_text(new QLabel), m_date(new QLabel),
      m_copy(new CopyButton(pasteboard, clock)), m_delete(new QToolButton)
{
    // Dictated words are shown as they are, never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(entry.text);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_date->setTextFormat(Qt::PlainText);
    m_date->setFont(scaledFont(font(), 0.85));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_text);
    texts->addWidget(m_date);

    m_copy->setText(entry.text);
    m_delete->setFixedSize(CopyButton::frameSize);
    m_delete->setAutoRaise(true);
    m_delete->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_delete->setIconSize(QSize(16, 16));
    m_delete->setText(tr("Delete"));
    m_delete->setAccessibleName(tr("Delete"));
    m_delete->setToolTip(tr("Delete (undo with Ctrl+Z)"));
    connect(m_delete, &QToolButton::clicked, this, [this] { emit deleteRequested(m_entry.id); });

    // Margins and spacing as every other row has them.
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(texts, 1);
    layout->addWidget(m_copy, 0, Qt::AlignTop);
    layout->addWidget(m_delete, 0, Qt::AlignTop);
    applyColors();
}

void HistoryRow::setDateText(const QString& text)
{
    m_date->setText(text);
}

void HistoryRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyColors();
    QWidget::changeEvent(event);
}

void HistoryRow::applyColors()
{
    QPalette datePalette = m_date->palette();
    datePalette.setColor(QPalette::WindowText, secondaryTextColor(palette()));
    m_date->setPalette(datePalette);
    m_delete->setIcon(symbolIcon(QStringLiteral("trash"), palette().color(QPalette::ButtonText)));
}

} // namespace murvel
