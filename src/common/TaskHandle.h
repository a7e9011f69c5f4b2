#pragma once

// Qt's headers first: moc cannot parse QCoro's when they come before any Qt header.
#include <QObject>

#include "common/AsyncEvent.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <stop_token>

namespace murvel {

// A long-running job of a model object, kept in a field of its owner. It starts on the next turn
// of the event loop, is stopped through its stop token, and ends quietly (stopped) when the owner
// is destroyed. Cancelled ends it silently; any other escaping error is logged and swallowed.
class TaskHandle {
public:
    using Body = std::function<QCoro::Task<>(std::stop_token)>;

    TaskHandle() = default;

    static TaskHandle start(QObject* owner, Body body);

    // Asks the job to stop; it ends at its next cancellation point.
    void cancel() const;
    bool isValid() const { return m_state != nullptr; }
    bool isFinished() const;
    std::stop_token stopToken() const;

    // Waits until the job has ended, however it ended. A default handle is finished.
    QCoro::Task<> finished() const;

    bool operator==(const TaskHandle& other) const { return m_state == other.m_state; }

private:
    struct State {
        std::stop_source stop;
        AsyncEvent done;
    };

    static QCoro::Task<> run(std::shared_ptr<State> state, Body body);

    std::shared_ptr<State> m_state;
};

} // namespace murvel
