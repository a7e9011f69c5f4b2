#pragma once

#include <chrono>
#include <cstdint>
#include <unordered_map>

namespace murvel {

// How many conversions of the selection each X client may have: a burst, then a steady rate, both far above
// what a reader needs, even one that copies every target again and again. A client asking faster is refused
// the excess, which
// tells a well-behaved one at once; one that goes on, such as a client flooding the owner with requests,
// is not answered at all, since every answer costs the X server as much time as the request did.
class X11SelectionBudget {
public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict { serve, refuse, ignore };

    static constexpr double burst = 4096;
    static constexpr double perSecond = 2048;
    // Refusals in a row before the client's requests go unanswered.
    static constexpr double refusals = 4096;

    // Counts one request of the client.
    Verdict take(uint32_t client, Clock::time_point now);

private:
    struct Allowance {
        double left = burst; // below zero: the refusals owed
        Clock::time_point counted;
    };

    // Clients are few: the server numbers them from a small range.
    std::unordered_map<uint32_t, Allowance> m_clients;
};

} // namespace murvel
