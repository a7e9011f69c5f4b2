#pragma once

#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QUndoStack;
class QVBoxLayout;

namespace murvel {

class Clock;
class FormSection;
class History;
class HistoryRow;
class Pasteboard;

// The main window's list of past dictations: each with its text, how long ago it was made, a copy and a
// delete button (undone through the window's undo stack), above a footer that says where the history is
// kept and clears it after asking.
class HistoryPane : public QWidget {
    Q_OBJECT
public:
    HistoryPane(History& history, Pasteboard& pasteboard, Clock& clock, QWidget* parent = nullptr);

    // The window's undo stack, which receives the undo step of every deletion.
    void setUndoStack(QUndoStack* undoStack);

    static QString emptyDescription(bool isSaved);
    static QString footerText(bool isSaved);

    // The clear confirmation is on screen.
    bool confirmsClearing() const { return m_confirmation != nullptr; }
    QMessageBox* confirmation() const { return m_confirmation; }
    // The confirmed "Clear All".
    void clearAll();

    HistoryRow* row(const QUuid& id) const { return m_rows.value(id); }
    QPushButton& clearButton() { return *m_clearButton; }
    QLabel& footer() { return *m_footer; }
    QLabel& emptyDescriptionLabel() { return *m_emptyDescription; }
    QLabel& titleLabel() { return *m_title; }
    bool showsEmptyState() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeEmptyState();
    QWidget* makeList();
    QWidget* makeFooter();
    void showEntries();
    void showSavingState();
    void refreshDates();
    void applyColors();
    void askToClear();

    History& m_history;
    Pasteboard& m_pasteboard;
    Clock& m_clock;
    QPointer<QUndoStack> m_undoStack;

    QLabel* m_title = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptySymbol = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyDescription = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    FormSection* m_rowsSection = nullptr;
    QFrame* m_divider = nullptr;
    QLabel* m_footer = nullptr;
    QPushButton* m_clearButton = nullptr;
    QHash<QUuid, HistoryRow*> m_rows;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace murvel
