#pragma once

#include "shortcuts/DictationTrigger.h"
#include "shortcuts/ModifierChord.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <set>

class QToolButton;

namespace murvel {

class InputService;
class TriggerButton;

// The control that sets the dictation trigger: a button that shows the trigger and, once clicked, records
// the next key shortcut or the next chord of modifier keys held alone. It stores nothing: the owner hands
// it the trigger and hears through the callbacks what was recorded. GUI thread only.
class TriggerRecorder : public QWidget {
    Q_OBJECT
public:
    // What the control shows in a given state.
    struct Appearance {
        QString title;
        QString accessibilityHint;
        bool showsClearButton = false;
        bool operator==(const Appearance&) const = default;
    };
    static Appearance appearance(const std::optional<DictationTrigger>& trigger, bool isRecording,
                                 ModifierChord held, const InputService* input);

    // The virtual key codes of F1 to F20, the keys that may be a shortcut without Ctrl, Alt or Super.
    static const std::set<quint32>& functionKeyCodes();

    explicit TriggerRecorder(InputService& input, QWidget* parent = nullptr);
    ~TriggerRecorder() override;

    const std::optional<DictationTrigger>& trigger() const { return m_trigger; }
    void setTrigger(const std::optional<DictationTrigger>& trigger);

    // Set by the owner; called up to the control's destruction, which ends a recording in progress.
    // A new trigger, or nothing when the user cleared it.
    std::function<void(const std::optional<DictationTrigger>&)> onChange = [](const auto&) {};
    // True when a recording starts, false when it ends.
    std::function<void(bool)> onRecording = [](bool) {};
    // Why a shortcut was refused, or nothing to clear the text shown.
    std::function<void(const std::optional<QString>&)> onProblem = [](const auto&) {};

    bool isRecording() const { return m_isRecording; }
    ModifierChord held() const { return m_held; }
    bool isMonitoring() const { return m_monitoring; }
    QString title() const { return appearance(m_trigger, m_isRecording, m_held, &m_input).title; }

    void toggleRecording();
    // Ends a recording in progress; does nothing otherwise.
    void stopRecording();
    void clear();

    // A key press during a recording: its virtual key code (nothing when the key has none) and the
    // modifier flags of the press.
    void handleKeyDown(std::optional<quint32> keyCode, quint64 flags);
    // A change of the held modifier keys during a recording: the modifier flags after it.
    void handleFlags(quint64 flags);

protected:
    // While recording, the control watches the application's key events. Key presses and modifier changes
    // come from this one stream, so they stay in the order they were typed.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startRecording();
    void installMonitor();
    void removeMonitor();
    void changeModifierKey(quint64 sideBit, bool down);
    void refresh();

    InputService& m_input;
    TriggerButton* m_button;
    QToolButton* m_clearButton;
    std::optional<DictationTrigger> m_trigger;
    bool m_isRecording = false;
    ModifierChord m_held;
    bool m_waitsForRelease = false;
    bool m_monitoring = false;
    quint64 m_modifierKeys = 0; // the left/right modifier keys down, as the key events tell while recording
};

} // namespace murvel
