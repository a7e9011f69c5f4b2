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
    const struct {
        const char* name;
        bool microphone;
        bool accessibility;
        bool onDisk;
        PackPhase phase;
        bool tray;
        const char* footer;
        const char* chinese;
    } cases[] = {
        {"nothing yet", false, false, false, PackPhase::missing, true,
         "Allow both permissions and start the download to continue.", "请允许两项权限并开始下载以继续。"},
        {"permissions missing, downloading", false, false, false, PackPhase::downloading, true,
         "Allow both permissions to continue.", "请允许两项权限以继续。"},
        {"permissions missing, pack on disk", false, false, true, PackPhase::ready, true,
         "Allow both permissions to continue.", "请允许两项权限以继续。"},
        {"only the microphone missing, no pack", false, true, false, PackPhase::failed, true,
         "Allow microphone access and start the download to continue.", "请允许访问麦克风并开始下载以继续。"},
        {"only the microphone missing, downloading", false, true, false, PackPhase::downloading, true,
         "Allow microphone access to continue.", "请允许访问麦克风以继续。"},
        {"only Accessibility missing, no pack", true, false, false, PackPhase::missing, true,
         "Allow Accessibility access and start the download to continue.", "请允许辅助功能访问并开始下载以继续。"},
        {"only Accessibility missing, pack on disk", true, false, true, PackPhase::ready, false,
         "Allow Accessibility access to continue.", "请允许辅助功能访问以继续。"},
        {"no pack", true, true, false, PackPhase::missing, true, "Start the download to continue.", "请开始下载以继续。"},
        {"pack on disk", true, true, true, PackPhase::ready, true,
         "Murvel stays in the system tray. Open it there whenever you need it.",
         "Murvel 会留在系统托盘中。需要时随时从那里打开。"},
        {"pack on disk, no tray", true, true, true, PackPhase::ready, false,
         "Murvel keeps running when you close this window. Open it again whenever you need it.",
         "关闭此窗口后 Murvel 仍会继续运行。需要时随时再次打开它。"},
        {"downloading", true, true, false, PackPhase::downloading, false,
         "The download continues in the background. Murvel will let you know when it’s ready.",
         "下载会在后台继续。就绪时 Murvel 会通知你。"},
    };
    for (const auto& c : cases) {
        const auto footer = [&] { return SetupView::footer(c.microphone, c.accessibility, c.onDisk, c.phase, c.tray); };
        EXPECT_EQ(footer(), QString::fromUtf8(c.footer)) << c.name;
        useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
        EXPECT_EQ(footer(), QString::fromUtf8(c.chinese)) << c.name;
        useInterfaceLocale(QLocale(QLocale::English));
    }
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
    EXPECT_EQ(view().footerLabel().text(), SetupView::footer(false, false, false, PackPhase::missing, true));

    privacy.microphone = granted;
    rig.model.permissions().refresh();
    EXPECT_EQ(view().shownStep(), 2);
    EXPECT_EQ(view().footerLabel().text(), "Allow Accessibility access and start the download to continue.");

    privacy.trusted = true;
    rig.model.permissions().refresh();
    EXPECT_EQ(view().shownStep(), 3);
    EXPECT_FALSE(view().getStartedButton().isEnabled());

    ASSERT_NE(packRow().actionButton(), nullptr);
    packRow().actionButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.stores.isDownloading(standard); }, 2s));
    EXPECT_EQ(view().shownStep(), std::nullopt);
    EXPECT_TRUE(view().getStartedButton().isEnabled());
    EXPECT_EQ(view().footerLabel().text(), SetupView::footer(true, true, false, PackPhase::downloading, true));

    rig.stores.finishDownload(standard);
    ASSERT_TRUE(waitUntil([&] { return rig.model.voicePack().phase() == PackPhase::ready; }, 2s));
    EXPECT_EQ(view().footerLabel().text(), SetupView::footer(true, true, true, PackPhase::ready, true));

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

    // Offline, the attempt fails at once, and again on each retry: each shows that it was tried.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        rig.stores.failDownload(standard, std::make_exception_ptr(MurvelError::message(QStringLiteral("no network"))));
        settle();
        EXPECT_EQ(rig.model.voicePack().phase(), PackPhase::downloading) << "the attempt ended before it showed";
        rig.clock.advance(VoicePack::minimumDownloadAttempt);
        ASSERT_TRUE(waitUntil([&] { return !VoicePack::isBusy(rig.model.voicePack().phase()); }, 2s));
        EXPECT_EQ(view().shownStep(), 3);
        EXPECT_FALSE(view().getStartedButton().isEnabled());
        EXPECT_EQ(view().footerLabel().text(), "Start the download to continue.");
        packRow().actionButton()->click();
        ASSERT_TRUE(waitUntil([&] { return rig.stores.isDownloading(standard); }, 2s));
    }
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
    EXPECT_NE(footer, SetupView::footer(false, false, false, PackPhase::missing, true));
    EXPECT_FALSE(footer.isEmpty());
}

} // namespace
} // namespace murvel::test
