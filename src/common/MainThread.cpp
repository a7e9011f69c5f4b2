#include "common/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace murvel {

namespace {
std::atomic<int> pendingWork{0};
}

void postToMainThread(std::function<void()> work)
{
    auto* app = QCoreApplication::instance();
    Q_ASSERT_X(app, "postToMainThread", "needs a QCoreApplication");
    ++pendingWork;
    QMetaObject::invokeMethod(
        app,
        [work = std::move(work)] {
            --pendingWork;
            work();
        },
        Qt::QueuedConnection);
}

int pendingMainThreadWork()
{
    return pendingWork.load();
}

void postToMainThreadAfter(std::chrono::milliseconds delay, std::function<void()> work)
{
    auto* app = QCoreApplication::instance();
    Q_ASSERT_X(app, "postToMainThreadAfter", "needs a QCoreApplication");
    QMetaObject::invokeMethod(
        app, [delay, app, work = std::move(work)] { QTimer::singleShot(delay, app, work); }, Qt::QueuedConnection);
}

void resumeOnMainThread(std::coroutine_handle<> handle)
{
    postToMainThread([handle] { handle.resume(); });
}

} // namespace murvel
