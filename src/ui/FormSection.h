#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QVBoxLayout;

namespace murvel {

// One group of a grouped form: an optional header above a rounded panel whose rows are parted by thin lines.
class FormSection : public QWidget {
    Q_OBJECT
public:
    explicit FormSection(const QString& header = QString(), QWidget* parent = nullptr);

    // Appends a row to the panel; the section takes it. A hidden or deleted row hides or deletes the line
    // above it too.
    void addRow(QWidget* row);
    // Lays out the section's rows in the order given, with lines between them; a row left out leaves the panel's
    // layout and is hidden.
    void setRowOrder(const QList<QWidget*>& rows);

    QLabel* header() const { return m_header; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QFrame* makeLineAbove(QWidget* row);

    QLabel* m_header;
    QWidget* m_panel;
    QVBoxLayout* m_rows;
    QHash<QObject*, QFrame*> m_lineAbove;
};

} // namespace murvel
