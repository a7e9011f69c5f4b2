#pragma once

#include <thread>

namespace murvel::asr {

// Tells the processor this thread is only spinning.
inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits for another thread by spinning, then by yielding: on a busy machine the thread being
// waited for may need this core.
template<typename Condition>
void spinUntil(Condition done)
{
    for (int spins = 0; !done(); ++spins) {
        if (spins < 4096)
            cpuRelax();
        else
            std::this_thread::yield();
    }
}

} // namespace murvel::asr
