#include "dictation/OverlayView.h"
#include "dictation/RecordingOverlay.h"
#include "fakes/FakeDesktopEffects.h"
#include "shortcuts/ShortcutCenter.h"
#include "support/DictationRig.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

// An idle dictation whose overlay is the real one.
struct OverlayRig : DictationRig {
    OverlayRig()
    {
        dictation.makeOverlay = [this](Dictation& owner) {
            auto made = std::make_unique<RecordingOverlay>(owner, withShortcut ? &shortcut : nullptr, effects);
            overlay = made.get();
            return made;
        };
    }

    ShortcutCenter shortcut{hotKeys, clock, settings};
    FakeDesktopEffects effects;
    bool withShortcut = false;
    RecordingOverlay* overlay = nullptr;
};

QPoint expectedOrigin()
{
    QList<OverlayView::ScreenArea> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->availableGeometry()});
    return *OverlayView::placement(screens, 0, QCursor::pos());
}

TEST(RecordingOverlayTest, ShowsWhatTheDictationSaysWhereThePointerIs)
{
    OverlayRig rig;
    const QString text = QStringLiteral("Please download the voice pack first.");
    rig.dictation.showIfIdle(text, MessageKind::problem);
    ASSERT_NE(rig.overlay, nullptr);
    OverlayView& panel = rig.overlay->panel();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.pos(), expectedOrigin());
    EXPECT_EQ(panel.state().phase, Dictation::Phase::idle);
    EXPECT_EQ(panel.state().message, text);
    EXPECT_EQ(panel.state().messageKind, MessageKind::problem);
    EXPECT_EQ(panel.state().destinationLabel, rig.dictation.destinationLabel());
    EXPECT_FALSE(panel.state().hasShortcutCenter);

    // While it stays up it does not follow the pointer; shown again after hiding, it is placed anew.
    panel.move(expectedOrigin() + QPoint(40, -30));
    rig.overlay->show();
    EXPECT_EQ(panel.pos(), expectedOrigin() + QPoint(40, -30));
    rig.overlay->hide();
    EXPECT_FALSE(panel.isVisible());
    rig.overlay->show();
    EXPECT_EQ(panel.pos(), expectedOrigin());
}

TEST(RecordingOverlayTest, FollowsTheDesktopSettingsAndTheShortcutCentre)
{
    OverlayRig rig;
    rig.withShortcut = true;
    rig.effects.compositing = false;
    rig.dictation.showIfIdle(QStringLiteral("Cancelled"), MessageKind::cancelled);
    ASSERT_NE(rig.overlay, nullptr);
    OverlayView& panel = rig.overlay->panel();
    EXPECT_FALSE(panel.mask().isEmpty()); // no compositor: cut to the pill
    EXPECT_TRUE(panel.state().hasShortcutCenter);
    EXPECT_EQ(panel.state().triggerDescription, rig.shortcut.triggerDescription());
    EXPECT_FALSE(panel.state().isHolding);

    EXPECT_FALSE(panel.state().reduceMotion);
    rig.effects.setReducesMotion(true);
    EXPECT_TRUE(panel.state().reduceMotion);

    rig.dictation.showIfIdle(QStringLiteral("Something else"), MessageKind::info);
    EXPECT_EQ(panel.state().message, QStringLiteral("Something else"));
    EXPECT_EQ(panel.state().messageKind, MessageKind::info);
}

} // namespace
} // namespace murvel::test
