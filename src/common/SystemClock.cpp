#include "common/SystemClock.h"

#include <QCoreApplication>
#include <QTimer>
#include <ctime>

namespace murvel {

Clock::Duration SystemClock::now() const
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

void SystemClock::schedule(Duration duration, detail::WakeupPtr wakeup)
{
    using namespace std::chrono;
    const auto ms = std::max<milliseconds::rep>(0, ceil<milliseconds>(duration).count());
    QTimer::singleShot(milliseconds(ms), Qt::PreciseTimer, QCoreApplication::instance(),
                       [wakeup] { wakeup->fire(Elapsed); });
}

} // namespace murvel
