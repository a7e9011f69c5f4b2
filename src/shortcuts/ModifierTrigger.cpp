#include "shortcuts/ModifierTrigger.h"

#include "common/Clock.h"
#include "platform/InputService.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace murvel {

ModifierTrigger::ModifierTrigger(InputService& input, Clock& clock, QObject* parent)
    : QObject(parent), m_input(input), m_clock(clock)
{
}

ModifierTrigger::~ModifierTrigger()
{
    stop();
}

void ModifierTrigger::start()
{
    if (m_monitor)
        m_input.removeModifierMonitor(*m_monitor);
    m_monitor = m_input.addModifierMonitor([self = QPointer(this)](quint64 flags, double time) {
        if (self)
            self->handleFlags(flags & ModifierChord::allMask(), time);
    });
}

void ModifierTrigger::stop()
{
    if (m_monitor) {
        m_input.removeModifierMonitor(*m_monitor);
        m_monitor.reset();
    }
    reset();
}

void ModifierTrigger::rearm()
{
    reset();
    if (m_input.currentModifiers() & ModifierFlag::anyModifier)
        m_blocked = true;
}

void ModifierTrigger::reset()
{
    cancelWatch();
    m_baseline.reset();
    m_pressedAt.reset();
    m_hasFired = false;
    m_hasInterfered = false;
    m_blocked = false;
}

void ModifierTrigger::handleFlags(quint64 flags, double time)
{
    if (!chord)
        return;
    if (flags == 0) {
        if (!m_blocked)
            release(time);
        reset();
        return;
    }
    if (m_blocked)
        return;
    if (!m_baseline)
        m_baseline = m_input.inputCount();

    const quint64 wanted = chord->rawValue;
    const bool holdsChord = (flags & wanted) == wanted;
    if (m_hasFired) {
        if (!holdsChord)
            release(time);
        else if (flags != wanted)
            interfere(time);
        return;
    }
    if ((flags & ~wanted) || !isClean()) {
        block();
    } else if (flags == wanted) {
        if (!m_pressedAt) {
            m_pressedAt = time;
            m_watch = TaskHandle::start(this, [this, time](std::stop_token stop) { return watch(time, stop); });
        }
    } else if (m_pressedAt) {
        release(time);
    }
}

QCoro::Task<> ModifierTrigger::watch(double pressedAt, std::stop_token stop)
{
    if (!co_await m_clock.sleepUnlessStopped(150ms, stop))
        co_return;
    if (!isClean()) {
        block();
        co_return;
    }
    m_hasFired = true;
    report(Event::Kind::pressed, pressedAt);
    while (co_await m_clock.sleepUnlessStopped(50ms, stop)) {
        if (!isClean()) {
            interfere(m_input.lastInputTime());
            co_return;
        }
    }
}

void ModifierTrigger::release(double time)
{
    if (!m_pressedAt)
        return;
    cancelWatch();
    m_blocked = true;
    const bool clean = isClean();
    if (!m_hasFired) {
        if (clean) {
            report(Event::Kind::pressed, *m_pressedAt);
            report(Event::Kind::released, time);
        }
        return;
    }
    if (!clean)
        interfere(m_input.lastInputTime());
    report(Event::Kind::released, time);
}

void ModifierTrigger::interfere(double time)
{
    cancelWatch();
    if (!m_hasFired || m_hasInterfered)
        return;
    m_hasInterfered = true;
    report(Event::Kind::interfered, time);
}

void ModifierTrigger::block()
{
    cancelWatch();
    m_blocked = true;
}

void ModifierTrigger::cancelWatch()
{
    m_watch.cancel();
    m_watch = {};
}

bool ModifierTrigger::isClean() const
{
    return m_baseline && *m_baseline == m_input.inputCount();
}

void ModifierTrigger::report(Event::Kind kind, double at)
{
    if (handler)
        handler(Event{kind, at});
}

} // namespace murvel
