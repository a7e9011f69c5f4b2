#pragma once

#include "shortcuts/DictationTrigger.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace murvel {

class Clock;
class HotKeys;
class InputService;
class ModifierTrigger;
class Settings;

// Owns the configured dictation trigger and turns a key shortcut or a modifier chord into the same three
// calls: a press, the end of a press that finishes the dictation, and interference during a press.
// A press that started a dictation and is held for 0.4 s or longer finishes it on release; a shorter
// one leaves it recording until the next press. GUI thread only.
class ShortcutCenter : public QObject {
    Q_OBJECT
public:
    enum class PressResult { started, finishOnRelease, ignored };

    struct Press {
        double began; // event-clock seconds
        PressResult result;
        bool operator==(const Press&) const = default;
    };

    static constexpr double holdThreshold = 0.4;

    // The trigger starts as the stored one; nothing is registered before apply().
    ShortcutCenter(HotKeys& hotKeys, Clock& clock, const Settings& settings, QObject* parent = nullptr);
    ~ShortcutCenter() override;

    const std::optional<DictationTrigger>& trigger() const { return m_trigger; }
    void setTrigger(const std::optional<DictationTrigger>& trigger);
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<Press>& press() const { return m_press; }
    void clearPress() { setPress(std::nullopt); }

    // Set once by the owner.
    std::function<PressResult()> pressed = [] { return PressResult::ignored; };
    std::function<void()> finish = [] {};
    std::function<void(double heldSeconds)> interfered = [](double) {};

    // (Re)activates the configured trigger.
    void apply();
    // True switches every trigger off (while a new one is recorded); false is apply().
    void setSuspended(bool suspended);
    // Stops watching the modifiers and removes every hot key.
    void stop();

    // What the trigger is called; nothing while it failed to register or when there is none.
    std::optional<QString> triggerDescription() const;
    // The press that started the current dictation is still held.
    bool isHolding() const { return m_press && m_press->result == PressResult::started; }

    ModifierTrigger& modifierTrigger() { return *m_modifierTrigger; }

signals:
    void triggerChanged();
    void errorChanged();
    void pressChanged();

private:
    void handlePressed(double time);
    void handleReleased(double time);
    void handleInterfered(double time);
    void setError(const std::optional<QString>& error);
    void setPress(const std::optional<Press>& press);
    void switchTriggersOff();

    HotKeys& m_hotKeys;
    const std::unique_ptr<ModifierTrigger> m_modifierTrigger;
    std::optional<DictationTrigger> m_trigger;
    std::optional<QString> m_error;
    std::optional<Press> m_press;
};

} // namespace murvel
