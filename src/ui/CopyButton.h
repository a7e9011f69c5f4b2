#pragma once

// Qt's headers come first: moc cannot parse the coroutine library's headers on their own.
#include <QString>
#include <QUuid>
#include <QWidget>

#include "common/TaskHandle.h"
#include <chrono>
#include <optional>

class QToolButton;

namespace murvel {

class Clock;
class Pasteboard;

// A small icon button that copies one text to the clipboard and shows for two seconds whether that
// worked: its symbol, its tooltip and what a screen reader says change with the result.
class CopyButton : public QWidget {
    Q_OBJECT
public:
    enum class Feedback { copied, failed };

    static constexpr std::chrono::seconds feedbackDuration{2};
    static constexpr QSize frameSize{24, 24};

    CopyButton(Pasteboard& pasteboard, Clock& clock, QWidget* parent = nullptr);

    // The text copied. A change drops the feedback of the previous one.
    const QString& text() const { return m_text; }
    void setText(const QString& text);

    // The button's name: its tooltip without feedback and its accessible name.
    const QString& title() const { return m_title; }
    void setTitle(const QString& title);

    std::optional<Feedback> feedback() const { return m_feedback; }

    static QString feedbackText(Feedback feedback);
    static QString symbol(std::optional<Feedback> feedback);
    static QString toolTip(const QString& title, std::optional<Feedback> feedback);

    QToolButton& button() { return *m_button; }

    // What a click does.
    void copy();

signals:
    void feedbackChanged();

protected:
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setFeedback(std::optional<Feedback> feedback);
    void startReset();
    void refresh();

    Pasteboard& m_pasteboard;
    Clock& m_clock;
    QToolButton* m_button;
    QString m_text;
    QString m_title;
    std::optional<Feedback> m_feedback;
    std::optional<QUuid> m_feedbackID; // the copy whose result is shown
    TaskHandle m_reset;
};

} // namespace murvel
