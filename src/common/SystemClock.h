#pragma once

#include "common/Clock.h"

namespace murvel {

// The real clock. Readings count time the machine spent asleep (durations reported to the user
// and to usage statistics must), sleeps run on the GUI thread's timers.
class SystemClock final : public Clock {
public:
    Duration now() const override;

protected:
    void schedule(Duration duration, detail::WakeupPtr wakeup) override;
};

} // namespace murvel
