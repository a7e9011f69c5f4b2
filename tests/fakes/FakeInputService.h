#pragma once

#include "platform/InputService.h"

#include <map>
#include <set>
#include <utility>

namespace murvel::test {

// An input service the test plays: it sets the held modifiers, types keys and presses hot keys.
// Hot-key combinations are exclusive, as in the real service; `takenBySystem` holds combinations
// another program owns.
class FakeInputService final : public InputService {
public:
    using Combination = std::pair<quint32, quint32>; // key code, Carbon modifiers

    std::optional<QString> unavailable;
    std::set<Combination> takenBySystem;
    // Combinations whose grab the window system does not answer in time; granted all the same.
    std::set<Combination> unanswered;
    std::map<quint32, QString> layout; // key code -> character
    // Called on every reading of the held modifiers, as a round trip to a busy window system would take time.
    std::function<void()> onModifiersRead;

    // Holds exactly these left/right modifier keys from now on and tells the monitors.
    void setModifiers(quint64 sided, double time);
    // A key (not a modifier) or a mouse button went down.
    void otherInput(double time);
    // The grabbed combination goes down or up; false when nothing holds it.
    bool strokeHotKey(Combination combination, bool released, double time);

    // The key went down, as the window system first tells it: the key monitors hear it whether or not a
    // hot key holds it, and it counts as other input only when neither does. The hot key's own press is
    // strokeHotKey.
    void pressKey(quint32 keyCode, double time);

    std::optional<Combination> grabbed(quint32 identifier) const;
    int keyMonitorCount() const { return int(m_keyMonitors.size()); }
    quint64 maskedModifiers() const { return m_maskedModifiers; }
    int monitorCount() const { return int(m_monitors.size()); }
    bool hasHotKeyHandler() const { return bool(m_hotKeyHandler); }

    std::optional<QString> unavailableReason() const override { return unavailable; }
    std::optional<int> addModifierMonitor(ModifierMonitor monitor) override;
    void removeModifierMonitor(int token) override { m_monitors.erase(token); }
    quint64 currentModifiers() const override
    {
        if (onModifiersRead)
            onModifiersRead();
        return m_modifiers;
    }
    quint64 modifiersFromKeyEvents() const override { return m_modifiers; }
    quint32 inputCount() const override { return m_inputCount; }
    double lastInputTime() const override { return m_lastInputTime; }
    GrabAnswer grabHotKey(quint32 identifier, quint32 keyCode, quint32 carbonModifiers) override;
    void ungrabHotKey(quint32 identifier) override { m_grabs.erase(identifier); }
    void setHotKeyHandler(HotKeyHandler handler) override { m_hotKeyHandler = std::move(handler); }
    bool isUsedBySystem(quint32 keyCode, quint32 carbonModifiers) const override
    {
        return takenBySystem.contains({keyCode, carbonModifiers});
    }
    std::optional<int> addKeyMonitor(quint32 keyCode, KeyMonitor monitor) override;
    void removeKeyMonitor(int token) override { m_keyMonitors.erase(token); }
    void setMaskedModifiers(quint64 sideBits) override { m_maskedModifiers = sideBits; }
    std::optional<QString> keyCharacter(quint32 keyCode) const override;
    std::optional<quint32> keyCodeForNativeKey(quint32 nativeKeyCode) const override { return nativeKeyCode; }

private:
    quint64 m_modifiers = 0;
    quint32 m_inputCount = 0;
    double m_lastInputTime = 0;
    int m_nextToken = 1;
    std::map<int, ModifierMonitor> m_monitors;
    std::map<int, std::pair<quint32, KeyMonitor>> m_keyMonitors;
    quint64 m_maskedModifiers = 0;
    std::map<quint32, Combination> m_grabs;
    HotKeyHandler m_hotKeyHandler;
};

} // namespace murvel::test
