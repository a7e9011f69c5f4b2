#include "app/MenuBarLabel.h"
#include "app/Translations.h"
#include "MenuRig.h"
#include "ui/Appearance.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

using Phase = Dictation::Phase;

QImage rendered(const QIcon& icon)
{
    return icon.pixmap(24, 24).toImage();
}

QImage symbol(Phase phase)
{
    return rendered(MenuBarLabel::trayImage(phase));
}

// The share of the icon's pixels that stand out from a panel of `panel` colour once drawn on it.
double shareStandingOutOn(const QImage& icon, QColor panel)
{
    QImage onPanel(icon.size(), QImage::Format_ARGB32);
    onPanel.fill(panel);
    QPainter(&onPanel).drawImage(0, 0, icon);
    int standingOut = 0;
    for (int y = 0; y < onPanel.height(); ++y)
        for (int x = 0; x < onPanel.width(); ++x)
            standingOut += std::abs(qGray(onPanel.pixel(x, y)) - qGray(panel.rgb())) > 60;
    return double(standingOut) / (onPanel.width() * onPanel.height());
}

TEST(MenuBarLabelStatus, ThePhaseGivesTheSymbolAndTheText)
{
    struct Row {
        Phase phase;
        const char* image;
        const char* text;
    };
    const Row rows[] = {
        {Phase::idle, "menubar", "Murvel"},
        {Phase::recording, "menubar-recording", "Murvel, recording"},
        {Phase::finishing, "menubar", "Murvel, transcribing"},
        {Phase::cancelling, "menubar", "Murvel, cancelling"},
        {Phase::inserting, "menubar", "Murvel, inserting"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(MenuBarLabel::imageName(row.phase), QString::fromUtf8(row.image));
        EXPECT_EQ(MenuBarLabel::statusText(row.phase), QString::fromUtf8(row.text));
    }

    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    const QString chinese = MenuBarLabel::statusText(Phase::recording);
    useInterfaceLocale(QLocale(QLocale::English));
    EXPECT_EQ(chinese, QStringLiteral("Murvel，正在录音"));
}

TEST(MenuBarLabelStatus, BothSymbolsAreDrawnAndDiffer)
{
    const QImage idle = symbol(Phase::idle);
    const QImage recording = symbol(Phase::recording);
    for (const QImage& image : {idle, recording}) {
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn);
    }
    EXPECT_NE(idle, recording);
}

TEST(MenuBarLabelStatus, TheSymbolsReadOnLightAndDarkPanels)
{
    const std::pair<const char*, QColor> panels[] = {
        {"white", Qt::white}, {"light grey", QColor(0xd6, 0xd6, 0xd6)},
        {"dark grey", QColor(0x30, 0x30, 0x30)}, {"black", Qt::black}};
    for (Phase phase : {Phase::idle, Phase::recording})
        for (const auto& [name, colour] : panels)
            EXPECT_GT(shareStandingOutOn(symbol(phase), colour), 0.25) << name << " panel, " << Dictation::rawValue(phase).toStdString();
}

TEST(MenuBarLabel, TheTrayItemFollowsTheRecording)
{
    MenuRig rig;
    rig.startReady();
    QSystemTrayIcon& tray = rig.label.trayIcon();
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Murvel"));
    EXPECT_EQ(rendered(tray.icon()), symbol(Phase::idle));

    rig.model.dictation().toggle();
    settle();
    ASSERT_EQ(rig.model.dictation().phase(), Phase::recording);
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Murvel, recording"));
    EXPECT_EQ(rendered(tray.icon()), symbol(Phase::recording));

    ASSERT_TRUE(rig.speakUntilHeard(rig.model.dictation()));
    rig.runtime->forwardGate().close(); // the last utterance stays in transcription
    rig.model.dictation().finish();
    settle();
    ASSERT_EQ(rig.model.dictation().phase(), Phase::finishing);
    EXPECT_EQ(tray.toolTip(), QStringLiteral("Murvel, transcribing"));
    EXPECT_EQ(rendered(tray.icon()), symbol(Phase::idle));
}

TEST(MenuBarLabel, RequestsBeforeTheTaskRunsOpenTheWindowOnce)
{
    MenuRig rig;
    settle();
    EXPECT_EQ(rig.windowOpenings, 0) << "no request, no window";

    rig.model.showWindow();
    rig.model.showWindow(AppModel::Pane::settings);
    settle();
    EXPECT_EQ(rig.windowOpenings, 1);
    EXPECT_EQ(rig.model.pane(), AppModel::Pane::settings);
    EXPECT_EQ(rig.windows.policyChanges, std::vector{ActivationPolicy::regular});
    EXPECT_EQ(rig.windows.activations, 1);

    rig.model.showWindow();
    settle();
    EXPECT_EQ(rig.windowOpenings, 2) << "a later request brings the window forward again";
}

TEST(MenuBarLabel, ARequestMadeBeforeTheLabelExistsOpensTheWindowWhenItIsFirstShown)
{
    AppFakes fakes;
    History history{std::nullopt, fakes.settings};
    AppModel model{history, fakes.services()};
    model.showWindow();

    FakeApplicationWindows windows;
    int openings = 0;
    MenuBarLabel label(model, windows, [&] { ++openings; });
    settle();
    EXPECT_EQ(openings, 1);
    EXPECT_EQ(windows.activations, 1);
    model.shutdown();
    settle();
}

} // namespace
} // namespace murvel::test
