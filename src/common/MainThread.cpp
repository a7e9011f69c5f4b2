#include "common/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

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

void resumeOnMainThread(std::coroutine_handle<> handle)
{
    postToMainThread([handle] { handle.resume(); });
}

} // namespace murvel
