#pragma once

#include <exception>
#include <stop_token>

namespace murvel {

// Thrown by every cancellable operation that was stopped. Never shown as a failure.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

inline void throwIfCancelled(const std::stop_token& token)
{
    if (token.stop_requested())
        throw Cancelled{};
}

} // namespace murvel
