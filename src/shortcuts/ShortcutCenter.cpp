#include "shortcuts/ShortcutCenter.h"

#include "common/MurvelError.h"
#include "platform/InputService.h"
#include "shortcuts/HotKeys.h"
#include "shortcuts/ModifierTrigger.h"

#include <QPointer>

namespace murvel {

namespace {

// Alt and Super pressed alone open menu bars and launchers in many applications and desktops.
constexpr quint64 kLoneTapModifiers =
    ModifierFlag::leftOption | ModifierFlag::rightOption | ModifierFlag::leftCommand | ModifierFlag::rightCommand;

} // namespace

ShortcutCenter::ShortcutCenter(HotKeys& hotKeys, Clock& clock, const Settings& settings, QObject* parent)
    : QObject(parent),
      m_hotKeys(hotKeys),
      m_modifierTrigger(std::make_unique<ModifierTrigger>(hotKeys.input(), clock)),
      m_trigger(HotKeys::savedTrigger(settings))
{
    m_modifierTrigger->handler = [self = QPointer(this)](ModifierTrigger::Event event) {
        if (!self)
            return;
        switch (event.kind) {
        case ModifierTrigger::Event::Kind::pressed:
            return self->handlePressed(event.at);
        case ModifierTrigger::Event::Kind::released:
            return self->handleReleased(event.at);
        case ModifierTrigger::Event::Kind::interfered:
            return self->handleInterfered(event.at);
        }
    };
}

ShortcutCenter::~ShortcutCenter() = default;

void ShortcutCenter::setTrigger(const std::optional<DictationTrigger>& trigger)
{
    if (trigger == m_trigger)
        return;
    m_trigger = trigger;
    emit triggerChanged();
}

void ShortcutCenter::apply()
{
    switchTriggersOff();
    setError(std::nullopt);
    if (!m_trigger)
        return;
    if (const ModifierChord* chord = m_trigger->chord()) {
        m_modifierTrigger->chord = *chord;
        m_hotKeys.input().setMaskedModifiers(chord->rawValue & kLoneTapModifiers);
        // Modifiers down at this moment must not fire.
        m_modifierTrigger->rearm();
        return;
    }
    const KeyShortcut shortcut = *m_trigger->keyShortcut();
    try {
        m_hotKeys.registerHotKey(
            HotKey::toggle, shortcut.carbonKeyCode, shortcut.carbonModifiers,
            [self = QPointer(this)](double time) {
                if (self)
                    self->handlePressed(time);
            },
            [self = QPointer(this)](double time) {
                if (self)
                    self->handleReleased(time);
            });
    } catch (const MurvelError& failure) {
        setError(failure.errorDescription());
    }
}

void ShortcutCenter::setSuspended(bool suspended)
{
    if (suspended)
        switchTriggersOff();
    else
        apply();
}

void ShortcutCenter::switchTriggersOff()
{
    setPress(std::nullopt);
    m_hotKeys.unregister(HotKey::toggle);
    m_modifierTrigger->chord.reset();
    m_modifierTrigger->rearm();
    m_hotKeys.input().setMaskedModifiers(0);
}

void ShortcutCenter::stop()
{
    m_modifierTrigger->stop();
    m_hotKeys.unregisterAll();
}

std::optional<QString> ShortcutCenter::triggerDescription() const
{
    if (m_error || !m_trigger)
        return std::nullopt;
    return m_trigger->description(&m_hotKeys.input());
}

void ShortcutCenter::handlePressed(double time)
{
    const PressResult result = pressed();
    setPress(Press{time, result});
}

void ShortcutCenter::handleReleased(double time)
{
    if (!m_press)
        return;
    const Press ended = *m_press;
    setPress(std::nullopt);
    // Event times are differences of decimal seconds: a hold of exactly 0.4 s must not read as 0.39999.
    const bool held = time - ended.began >= holdThreshold - 1e-9;
    if (ended.result == PressResult::finishOnRelease || (ended.result == PressResult::started && held))
        finish();
}

void ShortcutCenter::handleInterfered(double time)
{
    if (!m_press || m_press->result == PressResult::ignored)
        return;
    if (m_press->result == PressResult::started)
        interfered(time - m_press->began);
    else
        setPress(Press{m_press->began, PressResult::ignored});
}

void ShortcutCenter::setError(const std::optional<QString>& error)
{
    if (error == m_error)
        return;
    m_error = error;
    emit errorChanged();
}

void ShortcutCenter::setPress(const std::optional<Press>& press)
{
    if (press == m_press)
        return;
    m_press = press;
    emit pressChanged();
}

} // namespace murvel
