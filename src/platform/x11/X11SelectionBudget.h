#pragma once

#include <chrono>
#include <cstdint>
#include <unordered_map>

namespace murvel {

// How many conversions of the selection each X client may have: a burst, then a steady rate, both far above
// what a reader needs, even one that copies every target again and again. A client asking faster is refused
// the excess, which tells a well-behaved one at once; one that goes on, such as a client flooding the owner
// with requests, is not answered at all, since every answer costs the X server as much time as the request
// did. All clients together are answered at a bounded rate too, so that many clients each within its own
// budget cannot flood the owner either; past it only the quiet clients are answered, those asking a few
// times a second at most, as a pasting application or a clipboard manager does.
class X11SelectionBudget {
public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict { serve, refuse, ignore };

    static constexpr double burst = 4096;
    static constexpr double perSecond = 2048;
    // Refusals in a row before the client's requests go unanswered.
    static constexpr double refusals = 4096;
    // Answers to all clients together.
    static constexpr double totalBurst = 16384;
    static constexpr double totalPerSecond = 8192;
    // Requests of a client in about the last second below which it is quiet.
    static constexpr double quietRequests = 64;

    // Counts one request of the client.
    Verdict take(uint32_t client, Clock::time_point now);

private:
    struct Allowance {
        double left = burst; // below zero: the refusals owed
        double recent = 0;   // requests, each counted less the longer ago it came
        Clock::time_point counted;
    };
    Verdict ownVerdict(Allowance& allowance, Clock::time_point now);
    bool takeFromTotal(Clock::time_point now);

    // Clients are few: the server numbers them from a small range, and gives a new client a number set free.
    std::unordered_map<uint32_t, Allowance> m_clients;
    double m_totalLeft = totalBurst;
    Clock::time_point m_totalCounted{};
};

} // namespace murvel
