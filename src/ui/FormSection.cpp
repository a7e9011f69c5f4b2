#include "ui/FormSection.h"

#include "ui/Appearance.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace murvel {

FormSection::FormSection(const QString& header, QWidget* parent)
    : QWidget(parent), m_header(new QLabel(header, this)), m_panel(new QFrame(this)), m_rows(new QVBoxLayout(m_panel))
{
    QFont font = m_header->font();
    font.setBold(true);
    m_header->setFont(font);
    useSecondaryText(*m_header, palette());
    m_header->setVisible(!header.isEmpty());

    m_panel->setObjectName(QStringLiteral("formPanel"));
    m_panel->setStyleSheet(QStringLiteral("#formPanel { background: palette(base); border-radius: 8px; }"));
    m_rows->setContentsMargins(10, 4, 10, 4);
    m_rows->setSpacing(0);
    // A row that goes takes its line along.
    m_panel->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_header);
    layout->addWidget(m_panel);
}

void FormSection::addRow(QWidget* row)
{
    if (m_rows->count() > 0)
        m_rows->addWidget(makeLineAbove(row));
    m_rows->addWidget(row);
}

void FormSection::setRowOrder(const QList<QWidget*>& rows)
{
    while (QLayoutItem* item = m_rows->takeAt(0))
        delete item;
    for (auto [row, line] : m_lineAbove.asKeyValueRange()) {
        if (!rows.contains(row))
            line->hide();
    }
    for (QWidget* row : rows) {
        if (row != rows.first())
            m_rows->addWidget(m_lineAbove.contains(row) ? m_lineAbove.value(row) : makeLineAbove(row));
        else
            delete m_lineAbove.take(row);
        m_rows->addWidget(row);
    }
}

QFrame* FormSection::makeLineAbove(QWidget* row)
{
    auto* line = new QFrame(m_panel);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Midlight);
    // A new widget reads as hidden until the layout shows it; only one hidden on purpose hides its line.
    line->setVisible(!(row->isHidden() && row->testAttribute(Qt::WA_WState_ExplicitShowHide)));
    m_lineAbove.insert(row, line);
    row->installEventFilter(this);
    return line;
}

bool FormSection::eventFilter(QObject* watched, QEvent* event)
{
    // Not told while the section itself goes: the lines go with it.
    if (watched == m_panel && event->type() == QEvent::ChildRemoved)
        delete m_lineAbove.take(static_cast<QChildEvent*>(event)->child());
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        if (QFrame* line = m_lineAbove.value(watched))
            line->setVisible(event->type() == QEvent::ShowToParent);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace murvel
