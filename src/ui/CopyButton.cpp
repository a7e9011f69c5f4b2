#include "ui/CopyButton.h"

#include "common/Clock.h"
#include "dictation/CopyToClipboard.h"
#include "ui/Appearance.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace murvel {

CopyButton::CopyButton(Pasteboard& pasteboard, Clock& clock, QWidget* parent)
    : QWidget(parent), m_pasteboard(pasteboard), m_clock(clock), m_button(new QToolButton(this)), m_title(tr("Copy"))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    setFixedSize(frameSize);
    m_button->setFixedSize(frameSize);
    m_button->setAutoRaise(true);
    m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_button->setIconSize(QSize(16, 16));
    connect(m_button, &QToolButton::clicked, this, &CopyButton::copy);
    refresh();
}

QString CopyButton::feedbackText(Feedback feedback)
{
    switch (feedback) {
    case Feedback::copied:
        return tr("Copied");
    case Feedback::failed:
        return tr("Couldn’t copy. Try again.");
    }
    return {};
}

QString CopyButton::symbol(std::optional<Feedback> feedback)
{
    if (!feedback)
        return QStringLiteral("copy");
    return *feedback == Feedback::copied ? QStringLiteral("checkmark") : QStringLiteral("warning");
}

QString CopyButton::toolTip(const QString& title, std::optional<Feedback> feedback)
{
    return feedback ? feedbackText(*feedback) : title;
}

void CopyButton::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setFeedback(std::nullopt);
    refresh();
}

void CopyButton::setTitle(const QString& title)
{
    m_title = title;
    refresh();
}

void CopyButton::copy()
{
    const bool copied = copyToClipboard(m_pasteboard, m_text);
    setFeedback(copied ? Feedback::copied : Feedback::failed);
    // A screen reader speaks the result, even when it is the same as the last one.
    QAccessibleEvent announcement(m_button, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&announcement);
}

void CopyButton::setFeedback(std::optional<Feedback> feedback)
{
    // Every copy is a new result, even with the same outcome; clearing ends the one shown.
    m_feedbackID = feedback ? std::optional(QUuid::createUuid()) : std::nullopt;
    startReset();
    if (feedback == m_feedback)
        return;
    m_feedback = feedback;
    refresh();
    emit feedbackChanged();
}

void CopyButton::startReset()
{
    m_reset.cancel();
    if (!m_feedbackID)
        return;
    m_reset = TaskHandle::start(this, [this, shown = *m_feedbackID](std::stop_token stop) -> QCoro::Task<> {
        if (!co_await m_clock.sleepUnlessStopped(feedbackDuration, stop))
            co_return;
        // A newer copy restarts the wait with its own task.
        if (m_feedbackID == shown)
            setFeedback(std::nullopt);
    });
}

void CopyButton::refresh()
{
    m_button->setEnabled(!m_text.isEmpty());
    m_button->setIcon(symbolIcon(symbol(m_feedback), palette().color(QPalette::ButtonText)));
    m_button->setToolTip(toolTip(m_title, m_feedback));
    m_button->setText(m_title);
    m_button->setAccessibleName(m_title);
    m_button->setAccessibleDescription(m_feedback ? feedbackText(*m_feedback) : QString());
}

void CopyButton::hideEvent(QHideEvent* event)
{
    // Gone from the view, not merely a minimised window.
    if (!event->spontaneous())
        setFeedback(std::nullopt);
    QWidget::hideEvent(event);
}

void CopyButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        refresh();
    QWidget::changeEvent(event);
}

} // namespace murvel
