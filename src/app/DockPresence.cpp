#include "app/DockPresence.h"

#include "common/Clock.h"
#include "common/TaskHandle.h"

#include <QPointer>

namespace murvel {

DockPresence::DockPresence(ApplicationWindows& windows, Clock& clock, QObject* parent)
    : QObject(parent), m_windows(windows), m_clock(clock)
{
}

void DockPresence::start()
{
    QPointer<DockPresence> self(this);
    m_windows.subscribe(
        [self](const AppWindow& window) {
            if (self)
                self->windowDidBecomeKey(window);
        },
        [self](const AppWindow& window) {
            if (self)
                self->windowWillClose(window);
        });
    TaskHandle::start(this, [self, &clock = m_clock](std::stop_token stop) -> QCoro::Task<> {
        co_await clock.sleepUnlessStopped(firstUpdateDelay, stop);
        if (self)
            self->update();
    });
}

void DockPresence::update(std::optional<quintptr> closing)
{
    ActivationPolicy wanted = ActivationPolicy::accessory;
    for (const AppWindow& window : m_windows.windows()) {
        if (window.id != closing && isRegularWindow(window) && (window.visible || window.miniaturized)) {
            wanted = ActivationPolicy::regular;
            break;
        }
    }
    if (m_windows.activationPolicy() == wanted)
        return;
    m_windows.setActivationPolicy(wanted);
    if (wanted == ActivationPolicy::regular)
        m_windows.activate();
}

bool DockPresence::isRegularWindow(const AppWindow& window)
{
    return window.titled && !window.panel;
}

void DockPresence::windowDidBecomeKey(const AppWindow& window)
{
    if (isRegularWindow(window))
        update();
}

// The closing window may still be listed and visible when this arrives, so the update runs a little
// later and leaves it out by name.
void DockPresence::windowWillClose(const AppWindow& window)
{
    if (!isRegularWindow(window))
        return;
    QMetaObject::invokeMethod(this, [this, closing = window.id] { update(closing); }, Qt::QueuedConnection);
}

} // namespace murvel
