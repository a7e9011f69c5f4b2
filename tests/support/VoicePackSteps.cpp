#include "support/VoicePackSteps.h"

#include "support/EventLoop.h"

using namespace std::chrono_literals;

namespace murvel::test {

bool refreshVoicePack(VoicePack& pack)
{
    auto done = std::make_shared<bool>(false);
    [](VoicePack& pack, std::shared_ptr<bool> done) -> QCoro::Task<> {
        co_await pack.refresh();
        *done = true;
    }(pack, done);
    return waitUntil([&] { return *done; });
}

bool waitForVoicePackPhase(VoicePack& pack, VoicePack::Phase phase)
{
    const bool reached = waitUntil([&] { return pack.phase() == phase; }, 5s);
    settle();
    return reached;
}

} // namespace murvel::test
