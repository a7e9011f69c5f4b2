#pragma once

#include "platform/InputService.h"
#include "shortcuts/DictationTrigger.h"
#include "shortcuts/HotKey.h"

#include <functional>
#include <map>
#include <set>
#include <optional>

namespace murvel {

class Settings;

// System-wide hot keys: the key-shortcut trigger and Escape-to-cancel during a dictation.
// GUI thread only.
class HotKeys {
public:
    using Action = std::function<void(double time)>;

    explicit HotKeys(InputService& input);
    HotKeys(const HotKeys&) = delete;
    HotKeys& operator=(const HotKeys&) = delete;

    // The stored trigger: absent means Right Option, empty or unreadable data means none.
    static std::optional<DictationTrigger> savedTrigger(const Settings& settings);
    // Stores the trigger, or empty data for none.
    static void setSavedTrigger(Settings& settings, const std::optional<DictationTrigger>& trigger);
    static DictationTrigger defaultTrigger() { return DictationTrigger::modifiers(ModifierChord::rightOption()); }

    // Registers the key combination under `key`, or only replaces the actions when `key` is already
    // registered. Throws MurvelError when the combination cannot be had.
    void registerHotKey(HotKey key, quint32 keyCode, quint32 carbonModifiers, Action pressed, Action released);
    void unregister(HotKey key);
    // Ends Escape-to-cancel, unregisters every key and stops listening for hot keys.
    void unregisterAll();

    // Escape, with whatever modifiers are held, calls `action` on each press until endCancellation.
    void beginCancellation(std::function<void()> action);
    void endCancellation();

    bool isRegistered(HotKey key) const { return m_registered.contains(key); }

    // A hot-key event from the input service; false for an identifier that names no hot key.
    bool handleHotKeyEvent(quint32 identifier, bool released, double time);

    InputService& input() const { return m_input; }

private:
    struct Actions {
        Action pressed;
        Action released;
    };

    InputService::GrabAnswer grab(HotKey key, quint32 keyCode, quint32 carbonModifiers);
    void installHandler();
    void registerEscape(quint64 flags);
    void stopWatchingEscape();

    InputService& m_input;
    bool m_handlerInstalled = false;
    std::set<HotKey> m_registered;
    std::map<HotKey, Actions> m_actions;
    std::optional<int> m_cancellationMonitor;
    std::optional<int> m_escapeMonitor; // Escape watched while another program holds it with the held modifiers
    std::function<void()> m_cancellationAction;
    std::optional<double> m_lastEscapeTime;
};

} // namespace murvel
