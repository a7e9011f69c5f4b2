#include "ui/LoginItemRow.h"
#include "ui/SetupView.h"

#include "app/Translations.h"
#include "support/WindowRig.h"
#include "ui/VoicePackRow.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

using PackPhase = VoicePack::Phase;
constexpr auto granted = MicrophoneStatus::authorized;
constexpr VoicePackSize standard = VoicePackSize::standard;

TEST(SetupSteps, MicrophoneThenAccessibilityThenAVoicePackNotOnItsWay)
{
    const struct {
        const char* name;
        MicrophoneStatus microphone;
        bool trusted;
        bool onDisk;
        PackPhase phase;
        std::optional<int> step;
    } cases[] = {
        {"nothing granted", MicrophoneStatus::notDetermined, false, false, PackPhase::missing, 1},
        {"microphone denied", MicrophoneStatus::denied, true, true, PackPhase::ready, 1},
        {"Accessibility revoked with a pack on disk", granted, false, true, PackPhase::ready, 2},
        {"no pack", granted, true, false, PackPhase::missing, 3},
        {"failed download", granted, true, false, PackPhase::failed, 3},
        {"pack still being looked for", granted, true, false, PackPhase::checking, std::nullopt},
        {"downloading", granted, true, false, PackPhase::downloading, std::nullopt},
        {"verifying", granted, true, false, PackPhase::verifying, std::nullopt},
        {"cancelling the download", granted, true, false, PackPhase::cancellingDownload, std::nullopt},
        {"loading", granted, true, true, PackPhase::loading, std::nullopt},
        {"removing", granted, true, true, PackPhase::removing, std::nullopt},
        {"ready", granted, true, true, PackPhase::ready, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetupView::currentStep(c.microphone, c.trusted, c.onDisk, c.phase), c.step) << c.name;
}

TEST(SetupSteps, FooterSaysWhatIsLeftOrWhereMurvelWillBe)
{
    EXPECT_EQ(SetupView::footer(false, true, true), "Allow both permissions and start the download to continue.");
    EXPECT_EQ(SetupView::footer(true, true, true), "Murvel stays in the system tray. Open it there whenever you need it.");
    EXPECT_EQ(SetupView::footer(true, true, false),
              "Murvel keeps running when you close this window. Open it again whenever you need it.");
    EXPECT_EQ(SetupView::footer(true, false, false),
              "The download continues in the background. Murvel will let you know when it’s ready.");
}

class SetupViewTest : public ::testing::Test {
protected:
    SetupViewTest()
    {
        privacy.microphone = MicrophoneStatus::notDetermined;
        privacy.trusted = false;
    }
    SetupView& view()
    {
        if (!m_view)
            m_view = std::make_unique<SetupView>(rig.model, rig.setupServices());
        return *m_view;
    }
    VoicePackRow& packRow() { return *view().findChild<VoicePackRow*>(); }

    WindowRig rig;
    FakePrivacyAccess& privacy = rig.privacy;
    std::unique_ptr<SetupView> m_view;
};

TEST_F(SetupViewTest, StepsMoveOnAsTheUserGrantsAndDownloads)
{
    rig.stores.pack(standard).holdsDownloads = true;
    view();
    rig.start();
    EXPECT_EQ(view().shownStep(), 1);
    EXPECT_FALSE(view().getStartedButton().isEnabled());
    EXPECT_EQ(view().footerLabel().text(), SetupView::footer(false, false, true));

    privacy.microphone = granted;
    rig.model.permissions().refresh();
    EXPECT_EQ(view().shownStep(), 2);

    privacy.trusted = true;
    rig.model.permissions().refresh();
    EXPECT_EQ(view().shownStep(), 3);
    EXPECT_FALSE(view().getStartedButton().isEnabled());

    ASSERT_NE(packRow().actionButton(), nullptr);
    packRow().actionButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.stores.isDownloading(standard); }, 2s));
    EXPECT_EQ(view().shownStep(), std::nullopt);
    EXPECT_TRUE(view().getStartedButton().isEnabled());
    EXPECT_EQ(view().footerLabel().text(), SetupView::footer(true, false, true));

    rig.stores.finishDownload(standard);
    ASSERT_TRUE(waitUntil([&] { return rig.model.voicePack().phase() == PackPhase::ready; }, 2s));
    EXPECT_EQ(view().footerLabel().text(), SetupView::footer(true, true, true));

    view().getStartedButton().click();
    EXPECT_TRUE(rig.model.hasCompletedSetup());
}

TEST_F(SetupViewTest, SaysWhereMurvelStaysAsTheTrayComesAndGoes)
{
    privacy.microphone = granted;
    privacy.trusted = true;
    rig.stores.pack(standard).installed = true;
    view();
    rig.start();
    const LoginItemRow& login = *view().findChild<LoginItemRow*>();
    EXPECT_EQ(view().footerLabel().text(), "Murvel stays in the system tray. Open it there whenever you need it.");
    EXPECT_TRUE(login.content().detail->startsWith("Murvel waits in the system tray after you sign in."));

    rig.model.setHasSystemTray(false);
    EXPECT_EQ(view().footerLabel().text(),
              "Murvel keeps running when you close this window. Open it again whenever you need it.");
    EXPECT_TRUE(login.content().detail->startsWith("Murvel opens when you sign in."));
}

TEST_F(SetupViewTest, AFailedDownloadMakesTheVoicePackTheStepAgain)
{
    privacy.microphone = granted;
    privacy.trusted = true;
    rig.stores.pack(standard).holdsDownloads = true;
    view();
    rig.start();
    packRow().actionButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.stores.isDownloading(standard); }, 2s));
    ASSERT_EQ(view().shownStep(), std::nullopt);

    rig.stores.failDownload(standard, std::make_exception_ptr(MurvelError::message(QStringLiteral("no network"))));
    ASSERT_TRUE(waitUntil([&] { return !VoicePack::isBusy(rig.model.voicePack().phase()); }, 2s));
    EXPECT_EQ(view().shownStep(), 3);
    EXPECT_FALSE(view().getStartedButton().isEnabled());
}

TEST_F(SetupViewTest, ReadsInChineseAndSavesScreenshots)
{
    const QString screenshots = QStringLiteral(MURVEL_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(screenshots));
    privacy.microphone = granted;
    rig.start();
    view().show();
    settle();
    EXPECT_TRUE(view().grab().save(screenshots + QStringLiteral("/setup-accessibility-step.png")));

    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    SetupView chinese(rig.model, rig.setupServices());
    const QString footer = chinese.footerLabel().text();
    chinese.show();
    settle();
    EXPECT_TRUE(chinese.grab().save(screenshots + QStringLiteral("/setup-accessibility-step-zh_CN.png")));
    useInterfaceLocale(QLocale(QLocale::English));
    EXPECT_NE(footer, SetupView::footer(false, false, true));
    EXPECT_FALSE(footer.isEmpty());
}

} // namespace
} // namespace murvel::test
