#include "support/EventLoop.h"

#include "common/MainThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace murvel::test {

void settle()
{
    for (int round = 0; round < 10000; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (pendingMainThreadWork() == 0)
            return;
    }
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

void pause(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    waitUntil([&] { return timer.elapsed() >= duration.count(); }, duration + std::chrono::seconds(1));
}

} // namespace murvel::test
