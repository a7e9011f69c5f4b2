#include "app/Translations.h"
#include "dictation/LevelBars.h"
#include "dictation/OverlayPill.h"
#include "dictation/OverlayView.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QWindow>
#include <gtest/gtest.h>

using namespace murvel;
using Phase = Dictation::Phase;
using State = OverlayContent::State;

namespace {

State recording(std::function<void(State&)> adjust = {})
{
    State state;
    state.phase = Phase::recording;
    state.destinationLabel = QStringLiteral("Insert into Kate");
    state.hasShortcutCenter = true;
    state.triggerDescription = QStringLiteral("Right Alt");
    state.elapsed = 7.4;
    state.level = 0.6f;
    if (adjust)
        adjust(state);
    return state;
}

State idle(MessageKind kind, const QString& message)
{
    State state;
    state.messageKind = kind;
    state.message = message;
    return state;
}

void saveScreenshot(const QString& folder, const QString& name, const State& state)
{
    OverlayView panel;
    panel.setState(state);
    const QPixmap overlay = panel.grab();
    // Over a desktop-like backdrop, so the translucency shows.
    QPixmap picture(overlay.size());
    QPainter painter(&picture);
    QLinearGradient backdrop(0, 0, picture.width(), picture.height());
    backdrop.setColorAt(0, QColor(58, 96, 140));
    backdrop.setColorAt(1, QColor(196, 164, 132));
    painter.fillRect(picture.rect(), backdrop);
    painter.drawPixmap(0, 0, overlay);
    painter.end();
    const QString path = folder + QStringLiteral("/overlay-%1.png").arg(name);
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
}

} // namespace

TEST(OverlayViewTest, PanelNeverTakesFocusAndLetsClicksThrough)
{
    OverlayView panel;
    const Qt::WindowFlags flags = panel.windowFlags();
    for (Qt::WindowType flag : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus,
                                Qt::WindowTransparentForInput, Qt::X11BypassWindowManagerHint})
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(panel.size(), QSize(560, 150));
    EXPECT_FALSE(panel.isVisible()); // nothing is shown before it is asked for

    panel.setState(recording());
    EXPECT_FALSE(panel.isVisible());
    panel.show();
    ASSERT_NE(panel.windowHandle(), nullptr);
    EXPECT_TRUE(panel.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_FALSE(panel.isActiveWindow());
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

TEST(OverlayViewTest, WithoutACompositorThePanelIsCutToThePill)
{
    OverlayView panel;
    panel.setState(recording());
    EXPECT_TRUE(panel.mask().isEmpty());

    panel.setCompositing(false);
    const QRect pill = panel.pill().geometry();
    EXPECT_TRUE(panel.mask().contains(pill.center()));
    EXPECT_FALSE(panel.mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(panel.mask().contains(pill.topLeft())); // the rounded corner is cut away

    // The cut follows the pill when it changes size.
    panel.setState(idle(MessageKind::problem, QString(300, QLatin1Char('w'))));
    const QRect wider = panel.pill().geometry();
    ASSERT_NE(wider, pill);
    EXPECT_TRUE(panel.mask().contains(wider.center() + QPoint(wider.width() / 2 - 25, 0)));

    panel.setCompositing(true);
    EXPECT_TRUE(panel.mask().isEmpty());
}

TEST(OverlayViewTest, ShortTitlesMakeANarrowPillAndOnlyProblemsGrowToFourLines)
{
    OverlayView panel;
    const QString longText = QStringLiteral("This message is long enough to need several lines in the overlay, "
                                            "more than two of them in fact, so that it shows how far it may grow.");
    panel.setState(idle(MessageKind::success, QStringLiteral("Inserted into Kate")));
    const QRect narrow = panel.pill().geometry();
    panel.setState(idle(MessageKind::info, longText));
    const QRect twoLines = panel.pill().geometry();
    panel.setState(idle(MessageKind::problem, longText));
    const QRect fourLines = panel.pill().geometry();

    EXPECT_LT(narrow.width(), twoLines.width());
    EXPECT_GT(fourLines.height(), twoLines.height());
    for (const QRect& pill : {narrow, twoLines, fourLines}) {
        EXPECT_EQ(pill.bottom() + 1, 150 - 36);
        EXPECT_EQ(pill.center().x(), 560 / 2 - 1 + pill.width() % 2);
        EXPECT_GE(pill.height(), 46);
    }
}

TEST(OverlayViewTest, ReducedMotionShowsTheMicrophoneAndSnapsToEachPhase)
{
    OverlayView panel;
    panel.show();
    auto* bars = panel.content().findChild<LevelBars*>();
    ASSERT_NE(bars, nullptr);

    panel.setState(recording());
    EXPECT_FALSE(bars->isHidden());
    // With motion the pill springs to its new size.
    panel.setState(recording([](State& s) { s.phase = Phase::finishing; }));
    EXPECT_NE(panel.pill().geometry(), OverlayView::pillGeometry(panel.content().sizeHint()));

    panel.setState(recording([](State& s) { s.reduceMotion = true; }));
    EXPECT_TRUE(bars->isHidden());
    EXPECT_TRUE(panel.content().accessibleName().startsWith(QStringLiteral("Recording")));
    panel.setState(recording([](State& s) {
        s.reduceMotion = true;
        s.phase = Phase::finishing;
    }));
    EXPECT_EQ(panel.pill().geometry(), OverlayView::pillGeometry(panel.content().sizeHint()));
}

// Pictures of the overlay's main states for people to look at; nothing compares them.
TEST(OverlayViewTest, SavesScreenshotsOfTheMainStates)
{
    const QString folder = QStringLiteral(MURVEL_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString english = QStringLiteral("so this is what the words look like while they are still coming in and the "
                                           "overlay keeps only the newest of them");
    const struct {
        const char* name;
        State state;
    } shots[] = {
        {"recording-start", recording([](State& s) { s.level = 0.15f; })},
        {"recording-holding", recording([](State& s) { s.isHolding = true, s.heardSpeech = true; })},
        {"recording-live", recording([&](State& s) { s.heardSpeech = true, s.liveTranscript = english, s.elapsed = 74; })},
        {"recording-live-chinese", recording([](State& s) {
             s.heardSpeech = true;
             s.liveTranscript = QStringLiteral("今天下午三点我们在会议室讨论一下新版本的发布计划，请大家提前准备好各自负责部分的进展情况和遇到的问题");
         })},
        {"recording-reduced-motion", recording([](State& s) { s.reduceMotion = s.heardSpeech = true; })},
        {"recording-no-shortcut", recording([](State& s) { s.hasShortcutCenter = false, s.triggerDescription.reset(); })},
        {"finishing", recording([](State& s) { s.phase = Phase::finishing; })},
        {"inserting-waiting-for-keys", recording([&](State& s) {
             s.phase = Phase::inserting, s.waitingForKeys = true, s.liveTranscript = english;
         })},
        {"success", idle(MessageKind::success, QStringLiteral("Inserted into Kate"))},
        {"cancelled", idle(MessageKind::cancelled, QStringLiteral("Cancelled"))},
        {"copied", idle(MessageKind::copied, QStringLiteral("No text field to type into was found. Your words are copied — "
                                                            "press Ctrl+V to paste."))},
        {"problem", idle(MessageKind::problem, QStringLiteral("The microphone changed, so recording stopped. Your words are "
                                                              "copied — press Ctrl+V to paste. If this keeps happening, "
                                                              "check your sound input device in Settings."))},
        {"info", idle(MessageKind::info, QStringLiteral("The voice pack is ready. Hold Right Alt to dictate."))},
    };
    for (const auto& shot : shots)
        saveScreenshot(folder, QLatin1String(shot.name), shot.state);

    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    const QString label = QStringLiteral("插入到 Kate");
    saveScreenshot(folder, QStringLiteral("recording-start-zh_CN"), recording([&](State& s) {
                       s.destinationLabel = label, s.triggerDescription = QStringLiteral("右 Alt");
                   }));
    saveScreenshot(folder, QStringLiteral("inserting-waiting-for-keys-zh_CN"),
                   recording([&](State& s) { s.phase = Phase::inserting, s.waitingForKeys = true; }));
    useInterfaceLocale(QLocale(QLocale::English));
}
