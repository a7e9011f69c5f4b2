#include "fakes/FakeInsertionService.h"

#include "common/Cancelled.h"

#include <utility>

namespace murvel::test {

void FakeInsertionService::release(Holds& holds)
{
    for (const auto& held : std::exchange(holds, {})) {
        held->released = true;
        held->done.set();
    }
}

QCoro::Task<bool> FakeInsertionService::hold(Holds& holds, std::stop_token stop)
{
    auto held = std::make_shared<Hold>();
    holds.push_back(held);
    std::stop_callback onStop(stop, [held] { held->done.set(); });
    co_await held->done.wait();
    co_return held->released;
}

void FakeInsertionService::finishRestoring()
{
    restoring = false;
    m_restored->set();
}

QCoro::Task<std::optional<InsertionTarget>> FakeInsertionService::captureTarget(std::stop_token stop)
{
    ++lookups;
    const std::optional<InsertionTarget> found = target;
    if (holdLookup && !co_await hold(m_heldLookups, stop)) {
        ++stoppedLookups;
        co_return std::nullopt;
    }
    co_return found;
}

QCoro::Task<bool> FakeInsertionService::insert(QString text, InsertionTarget target,
                                               std::function<void(QString)> onRestoreFailure,
                                               std::function<void(bool)> setWaitingForKeys, std::stop_token stop)
{
    pastes.push_back({text, target, onRestoreFailure, setWaitingForKeys});
    if (holdPaste && !co_await hold(m_heldPastes, pasteIgnoresStop ? std::stop_token{} : stop))
        throw Cancelled{};
    if (pasteError)
        std::rethrow_exception(pasteError);
    co_return alsoCopied;
}

QCoro::Task<> FakeInsertionService::waitForRestoration()
{
    if (restoring)
        co_await m_restored->wait();
}

} // namespace murvel::test
