#include "fakes/FakeClock.h"
#include "voicepack/DownloadEstimate.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

using Stage = ModelDownloadProgress::Stage;

constexpr std::int64_t total = 55'000'000;

ModelDownloadProgress downloading(std::int64_t completed) { return {Stage::downloading, completed, total}; }

class DownloadEstimateTest : public ::testing::Test {
protected:
    // Advances the clock, then feeds one value.
    std::optional<std::chrono::seconds> after(Clock::Duration wait, ModelDownloadProgress progress)
    {
        clock.advance(wait);
        return estimate.update(progress);
    }

    // Four samples one second apart at a steady 10,000,000 bytes per second, ending at 3 s.
    void steadyForThreeSeconds()
    {
        EXPECT_EQ(estimate.update(downloading(0)), std::nullopt);
        EXPECT_EQ(after(1s, downloading(10'000'000)), std::nullopt);
        EXPECT_EQ(after(1s, downloading(20'000'000)), std::nullopt);
    }

    FakeClock clock;
    DownloadEstimate estimate{clock};
};

TEST_F(DownloadEstimateTest, GivesNoTimeInTheFirstThreeSecondsThenRoundsHalvesAwayFromZero)
{
    steadyForThreeSeconds();
    EXPECT_DOUBLE_EQ(estimate.bytesPerSecond(), 10'000'000);
    // 25,000,000 bytes left at 10,000,000 per second: 2.5 s.
    EXPECT_EQ(after(1s, downloading(30'000'000)), 3s);
}

TEST_F(DownloadEstimateTest, SamplesCloserThanHalfASecondLeaveTheRateAlone)
{
    steadyForThreeSeconds();
    EXPECT_EQ(after(1s, downloading(30'000'000)), 3s);

    // 10,000,000 bytes in 0.4 s would be a much faster rate; it is not taken in.
    EXPECT_EQ(after(400ms, downloading(40'000'000)), 2s);
    EXPECT_DOUBLE_EQ(estimate.bytesPerSecond(), 10'000'000);
}

TEST_F(DownloadEstimateTest, NewRatesAreSmoothedIntoThePreviousOne)
{
    steadyForThreeSeconds();
    // 20,000,000 bytes per second over the next second: 0.2 × 20e6 + 0.8 × 10e6.
    EXPECT_EQ(after(1s, downloading(40'000'000)), 1s);
    EXPECT_DOUBLE_EQ(estimate.bytesPerSecond(), 12'000'000);
}

TEST_F(DownloadEstimateTest, VerifyingGivesNothingAndChangesNothing)
{
    steadyForThreeSeconds();
    EXPECT_EQ(after(1s, ModelDownloadProgress{Stage::verifying, 30'000'000, total}), std::nullopt);
    EXPECT_DOUBLE_EQ(estimate.bytesPerSecond(), 10'000'000);
    // The last sample is still the one at 2 s, so this one is a second after it and counts.
    EXPECT_EQ(after(0s, downloading(40'000'000)), 1s);
    EXPECT_DOUBLE_EQ(estimate.bytesPerSecond(), 12'000'000);
}

TEST_F(DownloadEstimateTest, FewerBytesThanBeforeStartsTheMeasurementAgain)
{
    steadyForThreeSeconds();
    EXPECT_EQ(after(1s, downloading(30'000'000)), 3s);

    EXPECT_EQ(after(1s, downloading(5'000'000)), std::nullopt);
    EXPECT_DOUBLE_EQ(estimate.bytesPerSecond(), 0);
    EXPECT_EQ(after(1s, downloading(15'000'000)), std::nullopt);
    EXPECT_EQ(after(1s, downloading(25'000'000)), std::nullopt);
    EXPECT_EQ(after(1s, downloading(35'000'000)), 2s);
}

} // namespace
} // namespace murvel::test
