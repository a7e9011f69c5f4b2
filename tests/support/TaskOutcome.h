#pragma once

#include "common/Cancelled.h"
#include "common/MurvelError.h"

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

inline QCoro::Task<> recordOutcome(QCoro::Task<QString> task, TaskOutcomePtr out)
{
    try {
        out->text = co_await task;
    } catch (const Cancelled&) {
        out->cancelled = true;
    } catch (const MurvelError& error) {
        out->failure = error.errorDescription();
    } catch (const std::exception& error) {
        out->failure = QString::fromUtf8(error.what());
    }
    out->done = true;
}

// Starts recording `task`'s outcome; the task runs on.
inline TaskOutcomePtr outcomeOf(QCoro::Task<QString> task)
{
    auto out = std::make_shared<TaskOutcome>();
    recordOutcome(std::move(task), out);
    return out;
}

} // namespace murvel::test
