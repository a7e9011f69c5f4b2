#pragma once

#include "app/History.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace murvel {

class Clock;
class CopyButton;
class Pasteboard;

// One entry of the history pane: its text, how long ago it was made, and buttons to copy and delete it.
class HistoryRow : public QWidget {
    Q_OBJECT
public:
    HistoryRow(const History::Entry& entry, Pasteboard& pasteboard, Clock& clock, QWidget* parent = nullptr);

    const History::Entry& entry() const { return m_entry; }
    void setDateText(const QString& text);

    QLabel& textLabel() { return *m_text; }
    QLabel& dateLabel() { return *m_date; }
    CopyButton& copyButton() { return *m_copy; }
    QToolButton& deleteButton() { return *m_delete; }

signals:
    void deleteRequested(const QUuid& id);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    const History::Entry m_entry;
    QLabel* m_text;
    QLabel* m_date;
    CopyButton* m_copy;
    QToolButton* m_delete;
};

} // namespace murvel
