#pragma once

#include "common/TaskHandle.h"
#include "shortcuts/ModifierChord.h"

#include <QObject>
#include <functional>
#include <optional>

namespace murvel {

class Clock;
class InputService;

// Watches the modifier keys everywhere on the desktop and reports when a chord of them was held alone
// for 150 ms, when it ends, and when another key or click interferes with a reported hold.
// GUI thread only. A QObject only to own its watch task.
class ModifierTrigger : public QObject {
public:
    struct Event {
        enum class Kind { pressed, released, interfered };
        Kind kind;
        double at; // event-clock seconds
        bool operator==(const Event&) const = default;
    };
    using Handler = std::function<void(Event)>;

    ModifierTrigger(InputService& input, Clock& clock, QObject* parent = nullptr);
    ~ModifierTrigger() override;

    std::optional<ModifierChord> chord;
    Handler handler;

    // (Re)installs the modifier monitor; the state of the current sequence stays.
    void start();
    // Removes the monitor and forgets the current sequence.
    void stop();
    // Forgets the current sequence; modifiers held right now then never fire until all are up.
    void rearm();
    void reset();

    // One modifier change: the held left/right modifier bits and the event time.
    void handleFlags(quint64 flags, double time);

private:
    QCoro::Task<> watch(double pressedAt, std::stop_token stop);
    void release(double time);
    void interfere(double time);
    void block();
    void cancelWatch();
    bool isClean() const;
    void report(Event::Kind kind, double at);

    InputService& m_input;
    Clock& m_clock;
    std::optional<int> m_monitor;
    TaskHandle m_watch;
    std::optional<quint32> m_baseline;
    std::optional<double> m_pressedAt;
    bool m_hasFired = false;
    bool m_hasInterfered = false;
    bool m_blocked = false;
};

} // namespace murvel
