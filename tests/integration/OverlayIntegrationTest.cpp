#include "dictation/OverlayPill.h"
#include "dictation/OverlayView.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11DesktopEffects.h"
#include "support/EventLoop.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <gtest/gtest.h>
#include <xcb/shape.h>

namespace murvel::test {
namespace {

class OverlayIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
        ASSERT_TRUE(x.isConnected());
    }

    // A round trip, so every request sent before has been carried out.
    void sync() { XcbReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr)); }

    int shapeRectangles(xcb_window_t window, xcb_shape_kind_t kind)
    {
        XcbReply<xcb_shape_get_rectangles_reply_t> reply(
            xcb_shape_get_rectangles_reply(x.get(), xcb_shape_get_rectangles(x.get(), window, kind), nullptr));
        return reply ? reply->rectangles_len : -1;
    }

    X11Connection x;
};

TEST_F(OverlayIntegrationTest, CompositingFollowsTheOwnerOfTheCompositorSelection)
{
    X11DesktopEffects effects;
    EXPECT_FALSE(effects.isCompositing()); // openbox alone composites nothing
    EXPECT_FALSE(effects.reducesMotion()); // no portal: motion as usual

    // Stand in for a compositor by owning its selection.
    const xcb_window_t owner = xcb_generate_id(x.get());
    xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, owner, x.root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(x.screenNumber());
    xcb_set_selection_owner(x.get(), owner, x.atom(name.constData()), XCB_CURRENT_TIME);
    sync();
    EXPECT_TRUE(waitUntil([&] { return effects.isCompositing(); })) << "the compositor's start went unnoticed";

    xcb_destroy_window(x.get(), owner);
    sync();
    EXPECT_TRUE(waitUntil([&] { return !effects.isCompositing(); })) << "the compositor's end went unnoticed";
}

TEST_F(OverlayIntegrationTest, PanelStaysOutOfTheWindowManagersWayAndTheInput)
{
    const auto activeBefore = x.activeWindow();
    ASSERT_TRUE(activeBefore);
    OverlayView panel;
    panel.setCompositing(false);
    OverlayContent::State state;
    state.message = QStringLiteral("Cancelled");
    state.messageKind = MessageKind::cancelled;
    panel.setState(state);
    panel.show();
    const auto window = xcb_window_t(panel.winId());
    ASSERT_TRUE(waitUntil([&] {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), window), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }));

    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), window), nullptr));
    EXPECT_TRUE(attributes->override_redirect);
    EXPECT_EQ(x.activeWindow(), activeBefore);
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(shapeRectangles(window, XCB_SHAPE_SK_INPUT), 0); // clicks go through
    EXPECT_GT(shapeRectangles(window, XCB_SHAPE_SK_BOUNDING), 1); // cut to the rounded pill

    // What the X server shows without a compositor, for people to look at.
    settle();
    const QString folder = QStringLiteral(MURVEL_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0, panel.x(), panel.y(), panel.width(), panel.height());
    EXPECT_TRUE(screen.save(folder + QStringLiteral("/overlay-x11-without-compositor.png")));
}

} // namespace
} // namespace murvel::test
