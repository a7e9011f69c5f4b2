#pragma once

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>

namespace murvel::test {

// Runs everything already posted to the GUI thread, and what that posts in turn, until quiet.
void settle();

// Runs the event loop until `done()` holds or `limit` passes; answers whether it held.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Lets the event loop run for a while.
void pause(std::chrono::milliseconds duration);

} // namespace murvel::test
