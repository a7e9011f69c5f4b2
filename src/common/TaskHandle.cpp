#include "common/TaskHandle.h"

#include "common/Cancelled.h"

#include <QDebug>
#include <QPointer>

namespace murvel {

TaskHandle TaskHandle::start(QObject* owner, Body body)
{
    TaskHandle handle;
    auto state = std::make_shared<State>();
    handle.m_state = state;
    QObject::connect(owner, &QObject::destroyed, [state] { state->stop.request_stop(); });
    postToMainThread([state, owner = QPointer<QObject>(owner), body = std::move(body)]() mutable {
        if (!owner || state->stop.stop_requested()) {
            state->done.set();
            return;
        }
        run(state, std::move(body));
    });
    return handle;
}

QCoro::Task<> TaskHandle::run(std::shared_ptr<State> state, Body body)
{
    try {
        co_await body(state->stop.get_token());
    } catch (const Cancelled&) {
    } catch (const std::exception& error) {
        qWarning("A background task ended with an unhandled error: %s", error.what());
    }
    state->done.set();
}

void TaskHandle::cancel() const
{
    if (m_state)
        m_state->stop.request_stop();
}

bool TaskHandle::isFinished() const
{
    return !m_state || m_state->done.isSet();
}

std::stop_token TaskHandle::stopToken() const
{
    return m_state ? m_state->stop.get_token() : std::stop_token{};
}

QCoro::Task<> TaskHandle::finished() const
{
    if (auto state = m_state)
        co_await state->done.wait();
}

} // namespace murvel
