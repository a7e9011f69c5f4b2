#include "fakes/FakeInputService.h"

#include <algorithm>

namespace murvel::test {

void FakeInputService::setModifiers(quint64 sided, double time)
{
    m_modifiers = ModifierFlag::withSideIndependentBits(sided);
    // Copied: a monitor may add or remove monitors.
    const auto monitors = m_monitors;
    for (const auto& [token, monitor] : monitors)
        monitor(m_modifiers, time);
}

void FakeInputService::otherInput(double time)
{
    ++m_inputCount;
    m_lastInputTime = time;
}

void FakeInputService::pressKey(quint32 keyCode, double time)
{
    const bool grabbed = std::ranges::any_of(m_grabs, [&](const auto& grab) { return grab.second.first == keyCode; });
    const bool watched =
        std::ranges::any_of(m_keyMonitors, [&](const auto& monitor) { return monitor.second.first == keyCode; });
    if (!grabbed && !watched)
        otherInput(time);
    // Copied: a monitor may remove monitors.
    const auto monitors = m_keyMonitors;
    for (const auto& [token, monitor] : monitors) {
        if (monitor.first == keyCode && m_keyMonitors.contains(token))
            monitor.second(time);
    }
}

std::optional<int> FakeInputService::addKeyMonitor(quint32 keyCode, KeyMonitor monitor)
{
    if (unavailable)
        return std::nullopt;
    const int token = m_nextToken++;
    m_keyMonitors.emplace(token, std::pair{keyCode, std::move(monitor)});
    return token;
}

bool FakeInputService::strokeHotKey(Combination combination, bool released, double time)
{
    for (const auto& [identifier, grab] : m_grabs) {
        if (grab == combination && m_hotKeyHandler) {
            const auto handler = m_hotKeyHandler;
            handler(identifier, released, time);
            return true;
        }
    }
    return false;
}

std::optional<FakeInputService::Combination> FakeInputService::grabbed(quint32 identifier) const
{
    const auto grab = m_grabs.find(identifier);
    if (grab == m_grabs.end())
        return std::nullopt;
    return grab->second;
}

std::optional<int> FakeInputService::addModifierMonitor(ModifierMonitor monitor)
{
    if (unavailable)
        return std::nullopt;
    const int token = m_nextToken++;
    m_monitors.emplace(token, std::move(monitor));
    return token;
}

InputService::GrabAnswer FakeInputService::grabHotKey(quint32 identifier, quint32 keyCode, quint32 carbonModifiers)
{
    const Combination combination{keyCode, carbonModifiers};
    m_grabs.erase(identifier);
    for (const auto& [other, grab] : m_grabs) {
        if (grab == combination)
            return GrabAnswer::refused;
    }
    if (unanswered.contains(combination)) {
        m_grabs.emplace(identifier, combination);
        return GrabAnswer::unanswered;
    }
    if (takenBySystem.contains(combination))
        return GrabAnswer::refused;
    m_grabs.emplace(identifier, combination);
    return GrabAnswer::granted;
}

std::optional<QString> FakeInputService::keyCharacter(quint32 keyCode) const
{
    const auto character = layout.find(keyCode);
    if (character == layout.end())
        return std::nullopt;
    return character->second;
}

} // namespace murvel::test
