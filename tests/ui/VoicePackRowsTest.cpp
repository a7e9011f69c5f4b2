#include "asr/SpeechModelRuntime.h"
#include "common/AppAnalytics.h"
#include "fakes/FakeClock.h"
#include "fakes/FakePackStores.h"
#include "fakes/FakeSpeechRuntime.h"
#include "fakes/MemorySettings.h"
#include "support/EventLoop.h"
#include "support/ScreenReaderToggle.h"
#include "support/VoicePackSteps.h"
#include "ui/FreeMemoryRow.h"
#include "ui/VoicePackRow.h"
#include "ui/VoicePackSizeRow.h"

#include <QCheckBox>
#include <QDir>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

using Phase = VoicePack::Phase;
using Stage = ModelDownloadProgress::Stage;
constexpr VoicePackSize standard = VoicePackSize::standard;
constexpr VoicePackSize light = VoicePackSize::light;

class VoicePackRowsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        pack.cancelAll();
        runtime->loadGate().open();
        EXPECT_TRUE(waitUntil([&] { return !VoicePack::isBusy(pack.phase()) || pack.phase() == Phase::checking; }, 5s));
        settle();
    }

    void refresh() { ASSERT_TRUE(refreshVoicePack(pack)); }

    void waitForPhase(Phase phase)
    {
        EXPECT_TRUE(waitForVoicePackPhase(pack, phase)) << "phase " << int(pack.phase()) << ", wanted " << int(phase);
    }

    void readyWith(VoicePackSize size)
    {
        stores.pack(size).installed = true;
        settings.setValue(VoicePack::sizeKey, size.rawValue());
        refresh();
        pack.prepare();
        waitForPhase(Phase::ready);
        stores.log.clear();
    }

    MemorySettings settings;
    FakeClock clock;
    FakePackStores stores;
    std::shared_ptr<FakeSpeechRuntime> runtime = std::make_shared<FakeSpeechRuntime>();
    // Without a token nothing is sent, and no client is ever made.
    AppAnalytics analytics{settings, QString(), QString(), [](auto) { return nullptr; }};
    VoicePack pack{stores.factory(), runtime, settings, analytics, clock};
    bool dictationIdle = true;
    std::function<bool()> isIdle = [this] { return dictationIdle; };
};

TEST_F(VoicePackRowsTest, ASizeMustBeChosenBeforeTheDownloadWhichShowsProgressAndCanBeCancelled)
{
    stores.pack(light).holdsDownloads = true;
    refresh();
    VoicePackRow row(pack, isIdle);
    VoicePackSizeRow sizes(pack);
    EXPECT_FALSE(row.actionButton()->isEnabled());
    EXPECT_EQ(row.content().detail, QStringLiteral("Choose standard or light below, then download."));

    sizes.option(light)->click();
    EXPECT_EQ(pack.size(), light);
    EXPECT_TRUE(sizes.option(light)->isChecked());
    ASSERT_TRUE(row.actionButton()->isEnabled());
    row.actionButton()->click();
    settle();
    ASSERT_TRUE(stores.isDownloading(light));
    EXPECT_FALSE(sizes.isEnabled() && sizes.option(standard)->isEnabled());

    const qint64 total = light.model().totalBytes();
    stores.sendProgress(light, {Stage::downloading, total / 4, total});
    settle();
    EXPECT_EQ(row.progressIndicator()->value(), row.progressIndicator()->maximum() / 4);
    EXPECT_TRUE(row.content().detail->startsWith(QStringLiteral("Downloading… ")));
    ASSERT_TRUE(row.cancelButton()->isVisibleTo(&row));
    row.cancelButton()->click();
    waitForPhase(Phase::missing);
    EXPECT_FALSE(row.cancelButton()->isVisibleTo(&row));
    EXPECT_EQ(row.actionButton()->text(), QStringLiteral("Download"));
    EXPECT_FALSE(pack.problem());
}

// A screen reader's user chooses through the options' toggle action, which changes them without a click.
TEST_F(VoicePackRowsTest, AScreenReaderChoosesTheSizeAndTheFreeMemorySwitch)
{
    refresh();
    VoicePackRow row(pack, isIdle, 3, true);
    VoicePackSizeRow sizes(pack, true);
    FreeMemoryRow memory(pack);
    ASSERT_TRUE(toggleAsScreenReader(*sizes.option(light)));
    EXPECT_EQ(pack.size(), light);
    EXPECT_EQ(settings.stringValue(VoicePack::sizeKey), light.rawValue());
    EXPECT_TRUE(row.actionButton()->isEnabled());
    EXPECT_TRUE(row.content().detail->startsWith(QStringLiteral("About "))) << row.content().detail->toStdString();

    ASSERT_TRUE(toggleAsScreenReader(*sizes.option(standard)));
    EXPECT_EQ(pack.size(), standard);
    EXPECT_FALSE(sizes.option(light)->isChecked());
    ASSERT_TRUE(toggleAsScreenReader(*sizes.option(standard))) << "the chosen option stays chosen";
    EXPECT_EQ(pack.size(), standard);
    EXPECT_TRUE(sizes.option(standard)->isChecked());

    const bool before = pack.releasesMemoryWhenIdle();
    ASSERT_TRUE(toggleAsScreenReader(*memory.toggle()));
    EXPECT_EQ(pack.releasesMemoryWhenIdle(), !before);
}

TEST_F(VoicePackRowsTest, DeleteAsksFirstAndIsOfferedOnlyWhileNoDictationRuns)
{
    readyWith(standard);
    VoicePackRow row(pack, isIdle);
    ASSERT_TRUE(row.deleteButton()->isVisibleTo(&row));
    dictationIdle = false;
    row.dictationPhaseChanged();
    EXPECT_FALSE(row.deleteButton()->isEnabled());
    dictationIdle = true;
    row.dictationPhaseChanged();
    ASSERT_TRUE(row.deleteButton()->isEnabled());

    row.deleteButton()->click();
    ASSERT_TRUE(row.confirmsRemoval());
    EXPECT_EQ(row.confirmation()->informativeText(), VoicePackRow::removalMessage(standard));
    row.confirmation()->button(QMessageBox::Cancel)->click();
    settle();
    EXPECT_FALSE(row.confirmsRemoval());
    EXPECT_EQ(pack.phase(), Phase::ready);
    EXPECT_TRUE(stores.log.isEmpty());

    row.deleteButton()->click();
    QAbstractButton* remove = nullptr;
    for (QAbstractButton* button : row.confirmation()->buttons()) {
        if (row.confirmation()->buttonRole(button) == QMessageBox::DestructiveRole)
            remove = button;
    }
    ASSERT_TRUE(remove);
    remove->click();
    waitForPhase(Phase::missing);
    EXPECT_TRUE(stores.log.contains(QStringLiteral("remove standard")));
    EXPECT_FALSE(row.deleteButton()->isVisibleTo(&row));
}

TEST_F(VoicePackRowsTest, AnOpenDeleteConfirmationFollowsTheDictation)
{
    readyWith(standard);
    VoicePackRow row(pack, isIdle);
    const auto confirmButton = [&row]() -> QAbstractButton* {
        for (QAbstractButton* button : row.confirmation()->buttons())
            if (row.confirmation()->buttonRole(button) == QMessageBox::DestructiveRole)
                return button;
        return nullptr;
    };
    row.deleteButton()->click();
    ASSERT_TRUE(row.confirmsRemoval());

    dictationIdle = false;
    row.dictationPhaseChanged();
    ASSERT_TRUE(row.confirmsRemoval());
    EXPECT_FALSE(confirmButton()->isEnabled());
    EXPECT_TRUE(row.confirmation()->informativeText().endsWith(VoicePackRow::removalWaitReason()));

    dictationIdle = true;
    row.dictationPhaseChanged();
    ASSERT_TRUE(confirmButton()->isEnabled());
    EXPECT_EQ(row.confirmation()->informativeText(), VoicePackRow::removalMessage(standard));
    confirmButton()->click();
    waitForPhase(Phase::missing);
    EXPECT_TRUE(stores.log.contains(QStringLiteral("remove standard")));

    // A pack that stops being ready leaves nothing to confirm.
    readyWith(standard);
    row.deleteButton()->click();
    ASSERT_TRUE(row.confirmsRemoval());
    pack.remove();
    EXPECT_TRUE(waitUntil([&] { return !row.confirmsRemoval(); }));
    waitForPhase(Phase::missing);
}

TEST_F(VoicePackRowsTest, AsASetupStepAReadyPackShowsOnlyItsCheckmark)
{
    readyWith(light);
    VoicePackRow row(pack, isIdle, 3, true);
    for (QWidget* control : {static_cast<QWidget*>(row.actionButton()), static_cast<QWidget*>(row.deleteButton()),
                             static_cast<QWidget*>(row.cancelButton()), static_cast<QWidget*>(row.progressIndicator())})
        EXPECT_FALSE(control->isVisibleTo(&row));
    EXPECT_EQ(row.content().systemImage, QStringLiteral("checkmark.circle.fill"));
}

TEST_F(VoicePackRowsTest, SizeRowShowsTheProgressOfABackgroundSwitch)
{
    readyWith(standard);
    stores.pack(light).holdsDownloads = true;
    VoicePackSizeRow sizes(pack);
    ASSERT_TRUE(sizes.option(standard)->isChecked());
    sizes.option(light)->click();
    settle();
    ASSERT_TRUE(stores.isDownloading(light));
    const qint64 total = light.model().totalBytes();
    stores.sendProgress(light, {Stage::downloading, total / 2, total});
    settle();
    ASSERT_TRUE(sizes.header());
    EXPECT_TRUE(sizes.header()->content().detail->startsWith(QStringLiteral("Downloading… ")));
    EXPECT_TRUE(sizes.option(light)->isChecked());
    EXPECT_TRUE(sizes.option(standard)->isEnabled());
    EXPECT_FALSE(VoicePackSizeRow(pack, true).header());
}

TEST_F(VoicePackRowsTest, FreeMemorySwitchActsAtOnceAndFollowsThePack)
{
    FreeMemoryRow row(pack);
    EXPECT_EQ(row.content().detail, QStringLiteral("After 10 minutes without dictation. The next dictation starts "
                                                   "right away; its words appear a few seconds later."));
    const bool before = pack.releasesMemoryWhenIdle();
    row.toggle()->click();
    EXPECT_EQ(pack.releasesMemoryWhenIdle(), !before);
    EXPECT_EQ(settings.boolValue(VoicePack::releasesWhenIdleKey), !before);
    pack.setReleasesMemoryWhenIdle(before);
    EXPECT_EQ(row.toggle()->isChecked(), before);
}

TEST_F(VoicePackRowsTest, Screenshot)
{
    stores.pack(standard).holdsDownloads = true;
    refresh();
    pack.select(standard);
    pack.prepare();
    settle();
    const qint64 total = standard.model().totalBytes();
    stores.sendProgress(standard, {Stage::downloading, total / 3, total});
    settle();

    QWidget page;
    auto* rows = new QVBoxLayout(&page);
    rows->addWidget(new VoicePackRow(pack, isIdle));
    rows->addWidget(new VoicePackSizeRow(pack));
    rows->addWidget(new FreeMemoryRow(pack));
    page.resize(560, page.sizeHint().height());
    page.show();
    settle();
    const QString folder = QStringLiteral(MURVEL_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(page.grab().save(folder + QStringLiteral("/voice-pack-rows.png")));
}

} // namespace
} // namespace murvel::test
