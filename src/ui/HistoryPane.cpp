#include "ui/HistoryPane.h"

#include "app/History.h"
#include "ui/Appearance.h"
#include "ui/DestructiveConfirmation.h"
#include "ui/FormSection.h"
#include "ui/HistoryRow.h"
#include "ui/PaneScrollArea.h"
#include "ui/RelativeDate.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QUndoStack>
#include <QVBoxLayout>

namespace murvel {

namespace {
constexpr int emptySymbolSize = 44;

void setTextColor(QLabel& label, const QColor& color)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}
} // namespace

HistoryPane::HistoryPane(History& history, Pasteboard& pasteboard, Clock& clock, QWidget* parent)
    : QWidget(parent), m_history(history), m_pasteboard(pasteboard), m_clock(clock)
{
    setWindowTitle(tr("History"));
    m_title = makePaneTitle(tr("History"), this);
    m_content = new QStackedWidget;
    m_content->addWidget(makeEmptyState());
    m_content->addWidget(makeList());
    m_divider = new QFrame;
    m_divider->setFrameShape(QFrame::HLine);
    m_divider->setFrameShadow(QFrame::Plain);
    m_divider->setFixedHeight(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The title sits where the other panes have theirs, with the list's margins.
    auto* title = new QVBoxLayout;
    setPaneSpacing(*title);
    QMargins margins = title->contentsMargins();
    margins.setBottom(0);
    title->setContentsMargins(margins);
    title->addWidget(m_title);
    layout->addLayout(title);
    layout->addWidget(m_content, 1);
    layout->addWidget(m_divider);
    layout->addWidget(makeFooter());

    connect(&m_history, &History::entriesChanged, this, &HistoryPane::showEntries);
    connect(&m_history, &History::isSavedChanged, this, &HistoryPane::showSavingState);
    applyColors();
    showEntries();
    showSavingState();
}

QWidget* HistoryPane::makeEmptyState()
{
    m_emptyState = new QWidget;
    m_emptySymbol = new QLabel;
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    m_emptyTitle = new QLabel(tr("No History Yet"));
    QFont titleFont = scaledFont(font(), 17.0 / 13.0);
    titleFont.setBold(true);
    m_emptyTitle->setFont(titleFont);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyDescription = new QLabel;
    m_emptyDescription->setAlignment(Qt::AlignCenter);
    m_emptyDescription->setWordWrap(true);

    auto* layout = new QVBoxLayout(m_emptyState);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(m_emptySymbol);
    layout->addWidget(m_emptyTitle);
    layout->addWidget(m_emptyDescription);
    layout->addStretch(1);
    return m_emptyState;
}

QWidget* HistoryPane::makeList()
{
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    setPaneSpacing(*m_listLayout);
    m_rowsSection = new FormSection(QString(), m_list);
    m_listLayout->addWidget(m_rowsSection);
    m_listLayout->addStretch(1);

    return new PaneScrollArea(m_list);
}

QWidget* HistoryPane::makeFooter()
{
    auto* footer = new QWidget;
    m_footer = new QLabel;
    m_footer->setFont(scaledFont(font(), 12.0 / 13.0));
    m_clearButton = new QPushButton(tr("Clear All…"));
    connect(m_clearButton, &QPushButton::clicked, this, &HistoryPane::askToClear);

    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->addWidget(m_footer);
    layout->addStretch(1);
    layout->addWidget(m_clearButton);
    return footer;
}

void HistoryPane::setUndoStack(QUndoStack* undoStack)
{
    m_undoStack = undoStack;
}

QString HistoryPane::emptyDescription(bool isSaved)
{
    return isSaved ? tr("Your dictations will appear here, stored only on this computer.")
                   : tr("History is off. Turn on Save History in Settings to keep your dictations here.");
}

QString HistoryPane::footerText(bool isSaved)
{
    return isSaved ? tr("Stored only on this computer") : tr("Only the latest result is kept, until you quit");
}

bool HistoryPane::showsEmptyState() const
{
    return m_content->currentWidget() == m_emptyState;
}

void HistoryPane::showEntries()
{
    // Rows follow their entry's id, so a row keeps its state (a copy's feedback) while others come and go.
    QHash<QUuid, HistoryRow*> rows;
    QList<QWidget*> order;
    for (const History::Entry& entry : m_history.entries()) {
        HistoryRow* row = m_rows.take(entry.id);
        if (!row) {
            row = new HistoryRow(entry, m_pasteboard, m_clock);
            connect(row, &HistoryRow::deleteRequested, this,
                    [this](const QUuid& id) { m_history.deleteEntries({id}, m_undoStack); });
            m_rowsSection->addRow(row);
        }
        rows.insert(entry.id, row);
        order.append(row);
    }
    m_rowsSection->setRowOrder(order);
    for (QWidget* row : order)
        row->show();
    for (HistoryRow* gone : std::as_const(m_rows)) {
        // Later: the row may be the one whose button asked for its deletion.
        gone->hide();
        gone->deleteLater();
    }
    m_rows = rows;
    m_content->setCurrentWidget(m_history.entries().isEmpty() ? m_emptyState : m_content->widget(1));
    m_clearButton->setEnabled(!m_history.entries().isEmpty());
    refreshDates();
}

void HistoryPane::showSavingState()
{
    const bool saved = m_history.isSaved();
    m_emptyDescription->setText(emptyDescription(saved));
    m_footer->setText(footerText(saved));
}

void HistoryPane::refreshDates()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (HistoryRow* row : std::as_const(m_rows))
        row->setDateText(relativeDateText(row->entry().date, now, QLocale()));
}

void HistoryPane::askToClear()
{
    if (m_confirmation)
        return;
    m_confirmation = openDestructiveConfirmation(
        this, QMessageBox::NoIcon, tr("Clear All History?"), tr("This can’t be undone."), tr("Clear All"),
        [this](bool confirmed) {
            m_confirmation = nullptr;
            if (confirmed)
                clearAll();
        });
}

void HistoryPane::clearAll()
{
    m_history.removeUndoActions();
    m_history.setEntries({});
    m_history.deleteFile();
}

void HistoryPane::showEvent(QShowEvent* event)
{
    refreshDates();
    QWidget::showEvent(event);
}

void HistoryPane::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        applyColors();
    QWidget::changeEvent(event);
}

void HistoryPane::applyColors()
{
    const QColor secondary = secondaryTextColor(palette());
    m_emptySymbol->setPixmap(symbolIcon(QStringLiteral("text-bubble"), secondary).pixmap(emptySymbolSize));
    setTextColor(*m_emptyDescription, secondary);
    setTextColor(*m_footer, secondary);
    QPalette dividerPalette = m_divider->palette();
    dividerPalette.setColor(QPalette::WindowText, palette().color(QPalette::Mid));
    m_divider->setPalette(dividerPalette);
}

} // namespace murvel
