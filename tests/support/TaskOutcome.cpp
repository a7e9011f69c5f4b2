#include "support/TaskOutcome.h"

#include "common/Cancelled.h"
#include "common/MurvelError.h"

namespace murvel::test {

namespace {

QCoro::Task<> recordOutcome(QCoro::Task<QString> task, TaskOutcomePtr out)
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

} // namespace

TaskOutcomePtr outcomeOf(QCoro::Task<QString> task)
{
    auto out = std::make_shared<TaskOutcome>();
    recordOutcome(std::move(task), out);
    return out;
}

} // namespace murvel::test
