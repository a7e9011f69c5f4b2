#include "ui/DownloadProgressText.h"
#include "ui/VoicePackRow.h"
#include "ui/VoicePackSizeRow.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

using Phase = VoicePack::Phase;
using Facts = VoicePackRow::Facts;
using Trailing = VoicePackRow::Trailing;

Facts at(Phase phase)
{
    Facts facts;
    facts.phase = phase;
    return facts;
}

ModelDownloadProgress bytes(std::int64_t completed, std::int64_t total)
{
    return {ModelDownloadProgress::Stage::downloading, completed, total};
}

TEST(DownloadProgressText, BytesThenTheRemainingTimeOnceItIsWorthSaying)
{
    const struct {
        ModelDownloadProgress progress;
        std::optional<std::chrono::seconds> remaining;
        const char* text;
    } cases[] = {
        {bytes(0, 0), std::nullopt, "Zero KB of Zero KB"},
        {bytes(0, 2'463'000'000), 4s, "Zero KB of 2.46 GB"},
        {bytes(840'400, 2'500'000'000), 5s, "840 KB of 2.5 GB, about 5 sec left"},
        {bytes(12'540'000, 1'000'000'000), 59s, "12.5 MB of 1 GB, about 59 sec left"},
        {bytes(999, 1'006'000'000), 90s, "999 bytes of 1.01 GB, about 2 min left"},
        {bytes(1'200'000'000, 2'463'000'000), 3569s, "1.2 GB of 2.46 GB, about 59 min left"},
        {bytes(1'200'000'000, 2'463'000'000), 3570s, "1.2 GB of 2.46 GB, about 1 hr left"},
        {bytes(1'200'000'000, 2'463'000'000), 9000s, "1.2 GB of 2.46 GB, about 3 hr left"},
        // A file that grew past the expected size never shows more than the total.
        {bytes(3'000'000'000, 2'463'000'000), std::nullopt, "2.46 GB of 2.46 GB"},
        {bytes(999'700, 999'960'000), std::nullopt, "1 MB of 1 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadProgressText::of(c.progress, c.remaining), QString::fromUtf8(c.text)) << c.text;
}

TEST(VoicePackRowDetail, ProblemFirstThenThePhase)
{
    Facts downloading = at(Phase::downloading);
    downloading.progress = bytes(500'000'000, 1'000'000'000);
    downloading.remaining = 120s;
    Facts resting = at(Phase::ready);
    resting.isResting = true;
    Facts chosen = at(Phase::missing);
    chosen.size = VoicePackSize::light;
    Facts failedWithProblem = at(Phase::failed);
    failedWithProblem.problem = QStringLiteral("The voice pack could not be downloaded.");
    const QString light = VoicePackSize(VoicePackSize::light).sizeText();
    const struct {
        Facts facts;
        bool isStep;
        QString detail;
    } cases[] = {
        {at(Phase::checking), false, "Checking…"},
        {at(Phase::missing), false, "Choose standard or light below, then download."},
        {chosen, false, "About " + light + ". Download once to dictate offline."},
        {downloading, false, "Downloading… 500 MB of 1 GB, about 2 min left"},
        {downloading, true, "Downloading… 500 MB of 1 GB, about 2 min left. You can continue now."},
        {at(Phase::verifying), false, "Checking downloaded files…"},
        {at(Phase::cancellingDownload), false, "Cancelling…"},
        {at(Phase::loading), true, "Loading… this takes a few seconds"},
        {at(Phase::removing), false, "Deleting the voice pack…"},
        {at(Phase::ready), false, "Ready for offline dictation on this computer"},
        {resting, false, "Memory freed. It loads again when you start dictating."},
        {at(Phase::failed), false, "Couldn’t load the voice pack. Try again."},
        {failedWithProblem, false, "The voice pack could not be downloaded."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VoicePackRow::detail(c.facts, c.isStep), c.detail) << c.detail.toStdString();
}

TEST(VoicePackRowAppearance, TrailingContentFollowsThePhase)
{
    const struct {
        Phase phase;
        std::optional<int> step;
        Trailing trailing;
    } cases[] = {
        {Phase::missing, std::nullopt, Trailing::action},
        {Phase::failed, 3, Trailing::action},
        {Phase::downloading, std::nullopt, Trailing::download},
        {Phase::verifying, std::nullopt, Trailing::busyWithCancel},
        {Phase::checking, std::nullopt, Trailing::busy},
        {Phase::cancellingDownload, 3, Trailing::busy},
        {Phase::loading, std::nullopt, Trailing::busy},
        {Phase::removing, std::nullopt, Trailing::busy},
        {Phase::ready, std::nullopt, Trailing::remove},
        {Phase::ready, 3, Trailing::nothing},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VoicePackRow::appearance(at(c.phase), c.step, true).trailing, c.trailing)
            << int(c.phase) << " step " << c.step.value_or(0);
    }
}

TEST(VoicePackRowAppearance, ActionTitleAndWhetherItCanBeUsed)
{
    const QString problem = QStringLiteral("No source delivered the files.");
    const struct {
        const char* name;
        Facts facts;
        QString title;
        bool enabled;
    } cases[] = {
        {"no size chosen", at(Phase::missing), "Download", false},
        {"a size chosen", {.phase = Phase::missing, .size = VoicePackSize::standard}, "Download", true},
        {"after a failure", {.phase = Phase::missing, .problem = problem, .size = VoicePackSize::standard}, "Retry Download", true},
        {"a pack on disk", {.phase = Phase::failed, .isOnDisk = true, .problem = problem}, "Reload", true},
        {"while dictating", {.phase = Phase::failed, .isOnDisk = true, .dictationIsIdle = false}, "Reload", false},
    };
    for (const auto& c : cases) {
        const auto shown = VoicePackRow::appearance(c.facts, std::nullopt, false);
        EXPECT_EQ(shown.actionTitle, c.title) << c.name;
        EXPECT_EQ(shown.enabled, c.enabled) << c.name;
        EXPECT_TRUE(shown.isProminent) << c.name;
    }
    EXPECT_FALSE(VoicePackRow::appearance(at(Phase::missing), 3, false).isProminent);
}

TEST(VoicePackRowAppearance, SymbolByStepUnlessAProblemTurnsItOrange)
{
    const QString own = QStringLiteral("waveform.badge.mic");
    Facts onDisk{.phase = Phase::ready, .isOnDisk = true};
    Facts failed{.phase = Phase::failed, .isOnDisk = true, .problem = QStringLiteral("Broken.")};
    const struct {
        Facts facts;
        std::optional<int> step;
        bool isCurrentStep;
        QString symbol;
        Tint tint;
    } cases[] = {
        {at(Phase::missing), std::nullopt, false, own, Tint::orange},
        {onDisk, std::nullopt, false, own, Tint::secondary},
        {failed, std::nullopt, false, own, Tint::orange},
        {at(Phase::missing), 3, false, "3.circle", Tint::secondary},
        {onDisk, 3, false, "checkmark.circle.fill", Tint::green},
        {failed, 3, false, "checkmark.circle.fill", Tint::orange},
    };
    for (const auto& c : cases) {
        const Row::Content content = VoicePackRow::appearance(c.facts, c.step, c.isCurrentStep).content;
        EXPECT_EQ(content.systemImage, c.symbol);
        EXPECT_EQ(content.tint, c.tint) << c.symbol.toStdString();
        EXPECT_EQ(content.title, c.step ? "Download the Voice Pack" : "Offline Voice Pack");
    }
}

TEST(VoicePackRowAppearance, DownloadIndicatorIsEmptyUntilTheTotalIsKnown)
{
    const struct {
        ModelDownloadProgress progress;
        double value;
    } cases[] = {
        {bytes(0, 0), 0},
        {bytes(500, 0), 0},
        {bytes(250, 1000), 0.25},
        {bytes(1200, 1000), 1},
    };
    for (const auto& c : cases) {
        Facts facts = at(Phase::downloading);
        facts.progress = c.progress;
        EXPECT_DOUBLE_EQ(VoicePackRow::appearance(facts, std::nullopt, false).progress, c.value);
    }
}

TEST(VoicePackRow, RemovalMessageNamesTheCurrentSizeOrTheStandardOne)
{
    const QString standard = VoicePackSize(VoicePackSize::standard).sizeText();
    const QString light = VoicePackSize(VoicePackSize::light).sizeText();
    EXPECT_EQ(VoicePackRow::removalMessage(VoicePackSize::light),
              "Dictation will be unavailable until you download the voice pack again (" + light + ").");
    EXPECT_EQ(VoicePackRow::removalMessage(std::nullopt),
              "Dictation will be unavailable until you download the voice pack again (" + standard + ").");
}

TEST(VoicePackSizeRowDetail, SwitchProblemThenSwitchProgressThenTheChoice)
{
    const QString problem = QStringLiteral("The switch failed.");
    const auto progress = bytes(100'000'000, 1'000'000'000);
    const struct {
        VoicePackSizeRow::Facts facts;
        QString detail;
    } cases[] = {
        {{}, "Choose one to download. You can change it later in Settings."},
        {{.size = VoicePackSize::standard},
         "You can change this anytime. The other one downloads in the background while you keep dictating."},
        {{.size = VoicePackSize::light, .switchProgress = progress, .switchRemaining = 600s},
         "Downloading… 100 MB of 1 GB, about 10 min left. Dictation keeps using the current voice pack until "
         "it’s ready."},
        {{.size = VoicePackSize::light, .switchProgress = progress, .switchRemaining = 600s, .switchProblem = problem},
         problem},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VoicePackSizeRow::detail(c.facts), c.detail) << c.detail.toStdString();
}

} // namespace
} // namespace murvel::test
