#include "platform/qt/QtApplicationWindows.h"
#include "support/EventLoop.h"

#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

TEST(QtApplicationWindows, DescribesTitledWindowsAndPanels)
{
    struct Case {
        const char* name;
        Qt::WindowFlags flags;
        bool titled;
        bool panel;
    };
    for (const Case& c : {Case{"window", Qt::Window, true, false}, Case{"dialog", Qt::Dialog, true, false},
                          Case{"frameless window", Qt::Window | Qt::FramelessWindowHint, false, false},
                          Case{"tool window", Qt::Tool, false, true},
                          Case{"overlay", Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus, false, true},
                          Case{"popup", Qt::Popup, false, false}}) {
        QWidget window(nullptr, c.flags);
        const AppWindow seen = QtApplicationWindows::describe(window);
        EXPECT_EQ(seen.titled, c.titled) << c.name;
        EXPECT_EQ(seen.panel, c.panel) << c.name;
        EXPECT_EQ(seen.id, reinterpret_cast<quintptr>(&window));
    }
}

TEST(QtApplicationWindows, ListsShownAndMinimisedWindows)
{
    QtApplicationWindows windows;
    QMainWindow main;
    const auto seen = [&] {
        for (const AppWindow& window : windows.windows()) {
            if (window.id == reinterpret_cast<quintptr>(&main))
                return window;
        }
        ADD_FAILURE() << "the main window is listed";
        return AppWindow{};
    };
    EXPECT_FALSE(seen().visible);
    main.show();
    EXPECT_TRUE(seen().visible);
    main.showMinimized();
    EXPECT_TRUE(seen().miniaturized);
    main.hide();
    EXPECT_FALSE(seen().visible);
}

TEST(QtApplicationWindows, ReportsWindowsBecomingActiveAndClosing)
{
    QtApplicationWindows windows;
    std::vector<quintptr> becameKey;
    std::vector<quintptr> closed;
    windows.subscribe([&](const AppWindow& window) { becameKey.push_back(window.id); },
                      [&](const AppWindow& window) { closed.push_back(window.id); });
    QMainWindow main;
    auto* field = new QLineEdit(&main);
    main.setCentralWidget(field);
    main.show();
    settle();
    becameKey.clear();

    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&main, &activate);
    QCoreApplication::sendEvent(field, &activate);
    EXPECT_EQ(becameKey, std::vector{reinterpret_cast<quintptr>(&main)}) << "the window, not its children";

    main.close();
    EXPECT_EQ(closed, std::vector{reinterpret_cast<quintptr>(&main)});
}

TEST(QtApplicationWindows, RemembersThePolicyAndStartsAsAnAccessory)
{
    QtApplicationWindows windows;
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::accessory);
    windows.setActivationPolicy(ActivationPolicy::regular);
    EXPECT_EQ(windows.activationPolicy(), ActivationPolicy::regular);
}

} // namespace
} // namespace murvel::test
