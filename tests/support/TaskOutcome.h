#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

namespace murvel::test {

// How a task under test ended: still running, with a text, cancelled or with an error's text.
struct TaskOutcome {
    bool done = false;
    bool cancelled = false;
    QString failure;
    QString text;

    bool succeeded() const { return done && !cancelled && failure.isEmpty(); }
};
using TaskOutcomePtr = std::shared_ptr<TaskOutcome>;

// Starts recording `task`'s outcome; the task runs on.
TaskOutcomePtr outcomeOf(QCoro::Task<QString> task);

} // namespace murvel::test
