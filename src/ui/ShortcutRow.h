#pragma once

#include "shortcuts/DictationTrigger.h"
#include "ui/Row.h"

#include <QString>
#include <optional>

class QPushButton;

namespace murvel {

class InputService;
class Settings;
class ShortcutCenter;
class TriggerRecorder;

// The dictation trigger: what it is, a recorder to set a new one, and "Retry" while the configured
// one could not be registered. A problem the recorder reports is the row's own and outranks the
// shortcut centre's error. GUI thread only.
class ShortcutRow : public Row {
    Q_OBJECT
public:
    static Row::Content contentFor(const std::optional<QString>& problem, const std::optional<QString>& registrationError);

    ShortcutRow(ShortcutCenter& shortcut, Settings& settings, InputService& input, QWidget* parent = nullptr);

    const std::optional<QString>& problem() const { return m_problem; }
    TriggerRecorder* recorder() const { return m_recorder; }
    QPushButton* retryButton() const { return m_retry; }

    // Makes `trigger` the configured one, stores it and registers it; nothing means no trigger.
    void save(const std::optional<DictationTrigger>& trigger);

private:
    void setProblem(const std::optional<QString>& problem);
    void display();

    ShortcutCenter& m_shortcut;
    Settings& m_settings;
    std::optional<QString> m_problem;
    QPushButton* m_retry;
    TriggerRecorder* m_recorder;
};

} // namespace murvel
