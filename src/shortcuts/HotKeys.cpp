#include "shortcuts/HotKeys.h"

#include "common/Log.h"
#include "common/MurvelError.h"
#include "platform/InputService.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <utility>

namespace murvel {
namespace {

const QString triggerKey = QStringLiteral("DictationTrigger");

} // namespace

HotKeys::HotKeys(InputService& input) : m_input(input) {}

std::optional<DictationTrigger> HotKeys::savedTrigger(const Settings& settings)
{
    const auto data = settings.dataValue(triggerKey);
    if (!data)
        return defaultTrigger();
    return DictationTrigger::fromJson(*data);
}

void HotKeys::setSavedTrigger(Settings& settings, const std::optional<DictationTrigger>& trigger)
{
    settings.setValue(triggerKey, trigger ? trigger->toJson() : QByteArray(""));
}

void HotKeys::registerHotKey(HotKey key, quint32 keyCode, quint32 carbonModifiers, Action pressed, Action released)
{
    m_actions[key] = {std::move(pressed), std::move(released)};
    if (m_registered.contains(key))
        return;
    if (grab(key, keyCode, carbonModifiers) == InputService::GrabAnswer::refused) {
        throw MurvelError::message(QCoreApplication::translate(
            "HotKeys", "This shortcut may be in use by another app. Try again or choose a different one."));
    }
}

InputService::GrabAnswer HotKeys::grab(HotKey key, quint32 keyCode, quint32 carbonModifiers)
{
    installHandler();
    const auto answer = m_input.grabHotKey(quint32(key), keyCode, carbonModifiers);
    // Unanswered, the grab may be ours: registered, it is given back with the others.
    if (answer != InputService::GrabAnswer::refused)
        m_registered.insert(key);
    return answer;
}

void HotKeys::installHandler()
{
    if (m_handlerInstalled)
        return;
    // Retrying cannot help without an X11 session, so that case names its reason.
    if (const auto reason = m_input.unavailableReason())
        throw MurvelError::message(*reason);
    m_input.setHotKeyHandler([this](quint32 identifier, bool released, double time) {
        handleHotKeyEvent(identifier, released, time);
    });
    m_handlerInstalled = true;
}

bool HotKeys::handleHotKeyEvent(quint32 identifier, bool released, double time)
{
    const auto key = hotKeyFromRawValue(identifier);
    if (!key)
        return false;
    const auto actions = m_actions.find(*key);
    if (actions == m_actions.end())
        return true;
    // Copied: an action may replace or remove the registration it came from.
    const Action action = released ? actions->second.released : actions->second.pressed;
    if (action)
        action(time);
    return true;
}

void HotKeys::unregister(HotKey key)
{
    if (m_registered.erase(key))
        m_input.ungrabHotKey(quint32(key));
    m_actions.erase(key);
}

void HotKeys::unregisterAll()
{
    endCancellation();
    for (HotKey key : std::set<HotKey>(m_registered))
        unregister(key);
    if (m_handlerInstalled) {
        m_input.setHotKeyHandler(nullptr);
        m_handlerInstalled = false;
    }
}

void HotKeys::beginCancellation(std::function<void()> action)
{
    endCancellation();
    m_cancellationAction = std::move(action);
    // The press that starts a dictation must not wait on the window system; its own key events are told.
    registerEscape(m_input.modifiersFromKeyEvents());
    m_cancellationMonitor = m_input.addModifierMonitor([this](quint64 flags, double) { registerEscape(flags); });
}

void HotKeys::registerEscape(quint64 flags)
{
    // Without an X11 session there is nothing to grab or to watch.
    if (!m_cancellationAction || m_input.unavailableReason())
        return;
    unregister(HotKey::cancel);
    stopWatchingEscape();
    const auto cancel = [this](double time) {
        // A press that comes both through the grab and through the watch carries one event time.
        if (std::exchange(m_lastEscapeTime, time) == time)
            return;
        // A copy: the action usually ends Escape-to-cancel, which drops the stored one.
        if (auto action = m_cancellationAction)
            action();
    };
    const auto escape = KeyShortcut::fromKeyAndFlags(KeyShortcut::escapeKeyCode, flags & ModifierFlag::anyModifier);
    m_actions[HotKey::cancel] = {cancel, nullptr};
    switch (grab(HotKey::cancel, escape.carbonKeyCode, escape.carbonModifiers)) {
    case InputService::GrabAnswer::granted:
        return;
    case InputService::GrabAnswer::refused:
        // Window managers often keep Escape with Alt or Super for themselves; the press still cancels,
        // though it also reaches them.
        qCInfo(lcShortcuts) << "Esc with the held modifiers belongs to another program; watching for it instead";
        break;
    case InputService::GrabAnswer::unanswered:
        // Whoever holds it, a watched press cancels.
        qCInfo(lcShortcuts) << "Unknown whether Esc with the held modifiers is ours; watching for it as well";
        break;
    }
    m_escapeMonitor = m_input.addKeyMonitor(KeyShortcut::escapeKeyCode, cancel);
}

void HotKeys::stopWatchingEscape()
{
    if (m_escapeMonitor)
        m_input.removeKeyMonitor(*std::exchange(m_escapeMonitor, std::nullopt));
}

void HotKeys::endCancellation()
{
    m_cancellationAction = nullptr;
    stopWatchingEscape();
    if (m_cancellationMonitor) {
        m_input.removeModifierMonitor(*m_cancellationMonitor);
        m_cancellationMonitor.reset();
    }
    unregister(HotKey::cancel);
}

} // namespace murvel
