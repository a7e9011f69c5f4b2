#include "ui/ShortcutRow.h"

#include "shortcuts/HotKeys.h"
#include "shortcuts/ShortcutCenter.h"
#include "ui/TriggerRecorder.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace murvel {

Row::Content ShortcutRow::contentFor(const std::optional<QString>& problem, const std::optional<QString>& registrationError)
{
    const std::optional<QString> failure = problem ? problem : registrationError;
    return {
        tr("Shortcut"),
        failure.value_or(tr("Hold to speak, release to insert. Tap to keep recording, then tap again to finish.")),
        QStringLiteral("keyboard"),
        failure ? Tint::orange : Tint::secondary,
    };
}

ShortcutRow::ShortcutRow(ShortcutCenter& shortcut, Settings& settings, InputService& input, QWidget* parent)
    : Row(parent), m_shortcut(shortcut), m_settings(settings), m_retry(new QPushButton(tr("Retry"), this)),
      m_recorder(new TriggerRecorder(input, this))
{
    trailing()->addWidget(m_retry);
    trailing()->addWidget(m_recorder);
    connect(m_retry, &QPushButton::clicked, &m_shortcut, &ShortcutCenter::apply);
    m_recorder->onChange = [this](const std::optional<DictationTrigger>& trigger) { save(trigger); };
    // No trigger fires while the user records a new one; the configured one comes back afterwards.
    m_recorder->onRecording = [this](bool recording) { m_shortcut.setSuspended(recording); };
    m_recorder->onProblem = [this](const std::optional<QString>& problem) { setProblem(problem); };
    connect(&m_shortcut, &ShortcutCenter::triggerChanged, this, &ShortcutRow::display);
    connect(&m_shortcut, &ShortcutCenter::errorChanged, this, &ShortcutRow::display);
    display();
}

void ShortcutRow::save(const std::optional<DictationTrigger>& trigger)
{
    m_shortcut.setTrigger(trigger);
    HotKeys::setSavedTrigger(m_settings, trigger);
    m_shortcut.apply();
}

void ShortcutRow::setProblem(const std::optional<QString>& problem)
{
    m_problem = problem;
    display();
}

void ShortcutRow::display()
{
    setContent(contentFor(m_problem, m_shortcut.error()));
    m_retry->setVisible(m_shortcut.error().has_value());
    m_recorder->setTrigger(m_shortcut.trigger());
}

} // namespace murvel
