#include "ui/MainWindow.h"

#include "app/MurvelMenu.h"
#include "app/Translations.h"
#include "fakes/FakeSystemTray.h"
#include "support/WindowRig.h"
#include "ui/HistoryPane.h"
#include "ui/HistoryRow.h"
#include "ui/HomePane.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

using Content = MainWindow::Content;
using Pane = AppModel::Pane;
using PackPhase = VoicePack::Phase;

TEST(MainWindowContent, SetupUntilCompletedAndABusyIndicatorWhileThePackIsLookedFor)
{
    const struct {
        bool completed;
        PackPhase phase;
        Content content;
    } cases[] = {
        {false, PackPhase::checking, Content::progress}, {false, PackPhase::missing, Content::setup},
        {false, PackPhase::downloading, Content::setup}, {false, PackPhase::ready, Content::setup},
        {false, PackPhase::failed, Content::setup},      {true, PackPhase::checking, Content::panes},
        {true, PackPhase::missing, Content::panes},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainWindow::contentFor(c.completed, c.phase), c.content)
            << c.completed << " " << static_cast<int>(c.phase);
}

TEST(MainWindowSize, TakesTheWantedSizeWithinTheScreenAndWidensForTheScrollBarWhenTooShort)
{
    const struct {
        QSize wanted;
        QSize available;
        QSize size;
    } cases[] = {
        {{520, 800}, {1600, 960}, {520, 800}},
        {{520, 800}, {1366, 730}, {534, 730}},
        {{760, 540}, {700, 500}, {700, 500}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainWindow::fittedSize(c.wanted, c.available, 14), c.size) << c.available.height();
}

class MainWindowTest : public ::testing::Test {
protected:
    MainWindow& window()
    {
        if (!m_window)
            m_window = std::make_unique<MainWindow>(rig.model, rig.windowServices());
        return *m_window;
    }
    QAction* actionFor(const QKeySequence& keys)
    {
        for (QAction* action : window().actions())
            if (action->shortcut() == keys)
                return action;
        return nullptr;
    }

    WindowRig rig;
    std::unique_ptr<MainWindow> m_window;
};

TEST_F(MainWindowTest, FirstLaunchGoesFromTheBusyIndicatorToSetupToThePanes)
{
    EXPECT_EQ(window().content(), Content::progress);
    EXPECT_EQ(window().sidebar(), nullptr);

    rig.start(); // no pack on disk
    EXPECT_EQ(window().content(), Content::setup);
    ASSERT_NE(window().setupView(), nullptr);

    rig.model.completeSetup();
    ASSERT_EQ(window().content(), Content::panes);
    EXPECT_EQ(window().setupView(), nullptr);
    ASSERT_NE(window().sidebar(), nullptr);
    EXPECT_EQ(window().panes()->currentWidget(), window().homePane());
    EXPECT_GE(window().minimumWidth(), MainWindow::minimumPanesSize.width());
    EXPECT_GE(window().minimumHeight(), MainWindow::minimumPanesSize.height());
}

TEST_F(MainWindowTest, EachContentSizesTheWindowBeforeItIsShownAndWithinTheScreen)
{
    rig.privacy.trusted = false;
    rig.start(); // setup is ready before the window is made
    ASSERT_EQ(window().content(), Content::setup);
    const QRect screen = window().screen()->availableGeometry();
    EXPECT_LT(window().width(), MainWindow::defaultSize.width()) << "the form alone, not the default width";
    EXPECT_GE(window().width(), SetupView::width);
    EXPECT_LE(window().height(), screen.height());
    window().show();
    settle();
    EXPECT_LE(window().frameGeometry().height(), screen.height());
    // A window made wider by the user keeps the form in its middle (less half a scroll bar, if the form scrolls).
    window().resize(900, window().height());
    settle();
    const QWidget* form = window().setupView()->formArea().widget();
    EXPECT_NEAR(form->mapTo(&window(), form->rect().center()).x(), window().rect().center().x(),
                window().style()->pixelMetric(QStyle::PM_ScrollBarExtent) / 2 + 1);

    rig.privacy.trusted = true;
    rig.model.permissions().refresh();
    rig.stores.pack(VoicePackSize::standard).installed = true;
    rig.start();
    rig.model.completeSetup();
    settle();
    EXPECT_EQ(window().size(), MainWindow::defaultSize) << "the panes' size, not the form's height";
}

// The laptop screen is too short for the whole form: the form scrolls, and the footer stays below it in view.
TEST_F(MainWindowTest, GetStartedStaysInViewWhileTheFormScrollsOnAShortScreen)
{
    rig.privacy.trusted = false;
    rig.start();
    window().show();
    settle();
    SetupView& setup = *window().setupView();
    ASSERT_TRUE(setup.formArea().verticalScrollBar()->isVisible()) << "a screen that holds the whole form shows nothing here";
    EXPECT_LE(window().height(), window().screen()->availableGeometry().height());
    EXPECT_EQ(window().minimumHeight(), window().height()) << "the window manager keeps the window at this height";

    const QPushButton& button = setup.getStartedButton();
    EXPECT_TRUE(button.isVisible());
    EXPECT_FALSE(setup.formArea().isAncestorOf(&button));
    EXPECT_TRUE(window().rect().contains(QRect(button.mapTo(&window(), QPoint()), button.size())));
    EXPECT_TRUE(window().rect().contains(QRect(setup.footerLabel().mapTo(&window(), QPoint()), setup.footerLabel().size())));
}

TEST_F(MainWindowTest, TheBusyIndicatorSitsInTheMiddleOfTheWindow)
{
    window().resize(MainWindow::defaultSize);
    window().show();
    settle();
    auto* indicator = window().centralWidget()->findChild<QProgressBar*>();
    ASSERT_NE(indicator, nullptr);
    const QPoint middle = indicator->mapTo(window().centralWidget(), indicator->rect().center());
    EXPECT_NEAR(middle.x(), window().centralWidget()->rect().center().x(), 1);
    EXPECT_NEAR(middle.y(), window().centralWidget()->rect().center().y(), 1);
}

TEST_F(MainWindowTest, ALaunchThatCompletesSetupGoesStraightToThePanes)
{
    window();
    rig.startReady();
    EXPECT_TRUE(rig.model.hasCompletedSetup());
    EXPECT_EQ(window().content(), Content::panes);
}

TEST_F(MainWindowTest, SidebarListsThePanesInOrderAndFollowsTheModel)
{
    rig.model.completeSetup();
    QListWidget& sidebar = *window().sidebar();
    ASSERT_EQ(sidebar.count(), 4);
    const char* labels[] = {"Home", "History", "Settings", "Privacy"};
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(sidebar.item(row)->text(), labels[row]);
    EXPECT_EQ(sidebar.width(), MainWindow::sidebarWidth);

    sidebar.setCurrentRow(2);
    EXPECT_EQ(rig.model.pane(), Pane::settings);
    EXPECT_EQ(window().panes()->currentIndex(), 2);

    rig.model.showWindow(Pane::history);
    EXPECT_EQ(sidebar.currentRow(), 1);
    EXPECT_EQ(window().panes()->currentWidget(), window().historyPane());
}

TEST_F(MainWindowTest, OpensOnThePaneTheModelHolds)
{
    rig.model.setPane(Pane::privacy);
    rig.model.completeSetup();
    EXPECT_EQ(window().sidebar()->currentRow(), 3);
    EXPECT_EQ(window().panes()->currentIndex(), 3);
}

TEST_F(MainWindowTest, ComingBackToTheWindowReadsThePermissionsAgain)
{
    rig.startReady();
    QWidget elsewhere;
    elsewhere.show();
    window().present();
    ASSERT_TRUE(waitUntil([&] { return window().isActiveWindow(); }, 2s));

    // Granted in the settings while the user was away.
    rig.privacy.trusted = false;
    elsewhere.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return elsewhere.isActiveWindow(); }, 2s));
    EXPECT_TRUE(rig.model.permissions().accessibilityGranted()) << "read only when the window comes back";

    window().activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window().isActiveWindow(); }, 2s));
    EXPECT_FALSE(rig.model.permissions().accessibilityGranted());
    EXPECT_EQ(window().homePane()->statusRow().content().title, "A Little More to Set Up");
}

TEST_F(MainWindowTest, FirstShowingReadsNoPermissions)
{
    rig.startReady();
    rig.privacy.trusted = false;
    window().present();
    ASSERT_TRUE(waitUntil([&] { return window().isActiveWindow(); }, 2s));
    EXPECT_TRUE(rig.model.permissions().accessibilityGranted());
}

TEST_F(MainWindowTest, DeletedDictationsComeBackWithTheUndoKeys)
{
    rig.history.add(QStringLiteral("keep me"));
    rig.model.completeSetup();
    const History::Entry entry = *rig.history.latest();
    window().historyPane()->row(entry.id)->deleteButton().click();
    settle();
    ASSERT_TRUE(rig.history.entries().isEmpty());

    QAction* undo = actionFor(QKeySequence(QStringLiteral("Ctrl+Z")));
    QAction* redo = actionFor(QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    undo->trigger();
    ASSERT_EQ(rig.history.entries().size(), 1);
    EXPECT_EQ(rig.history.entries().first().text, "keep me");
    redo->trigger();
    EXPECT_TRUE(rig.history.entries().isEmpty());
}

TEST_F(MainWindowTest, WindowMenuOpensPanesAndChecksForUpdatesWhenItMay)
{
    rig.updater->start();
    rig.startReady();
    QMenu* menu = nullptr;
    for (QAction* action : window().menuBar()->actions())
        if (action->text() == QStringLiteral("Murvel"))
            menu = action->menu();
    ASSERT_NE(menu, nullptr);
    const auto item = [&](const QString& title) -> QAction* {
        for (QAction* action : menu->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    };
    QAction* settings = item(QStringLiteral("Settings…"));
    QAction* privacy = item(QStringLiteral("Privacy"));
    QAction* check = item(QStringLiteral("Check for Updates…"));
    ASSERT_TRUE(settings && privacy && check);
    EXPECT_EQ(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));

    const int requests = rig.model.windowRequests();
    settings->trigger();
    EXPECT_EQ(rig.model.pane(), Pane::settings);
    privacy->trigger();
    EXPECT_EQ(rig.model.pane(), Pane::privacy);
    EXPECT_EQ(rig.model.windowRequests(), requests + 2);

    ASSERT_NE(rig.framework.controller, nullptr);
    emit menu->aboutToShow();
    ASSERT_TRUE(check->isEnabled());
    check->trigger();
    EXPECT_EQ(rig.framework.controller->checks, 1);
    rig.framework.controller->setCanCheck(false);
    emit menu->aboutToShow();
    EXPECT_FALSE(check->isEnabled());
}

TEST_F(MainWindowTest, ClosingOnlyHides)
{
    window().present();
    EXPECT_FALSE(window().close());
    EXPECT_TRUE(window().isHidden());
}

// The menu bar's actions with `keys`, in every menu.
QList<QAction*> menuActionsFor(const MainWindow& window, const QKeySequence& keys)
{
    QList<QAction*> found;
    for (QAction* menu : window.menuBar()->actions())
        for (QAction* action : menu->menu()->actions())
            if (action->shortcut() == keys)
                found << action;
    return found;
}

TEST_F(MainWindowTest, CtrlQInTheWindowsMenuQuits)
{
    FakeSystemTray tray(false);
    MurvelMenu trayCommands(rig.model, *rig.updater, rig.pasteboard, {});
    window().followTray(tray, trayCommands.menu());
    const QList<QAction*> quits = menuActionsFor(window(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    ASSERT_EQ(quits.size(), 1) << "one Ctrl+Q, or the shortcut is ambiguous and does nothing";
    EXPECT_EQ(quits.first()->text(), QStringLiteral("Quit Murvel"));
    int quitRequests = 0;
    QObject::connect(&window(), &MainWindow::quitRequested, [&] { ++quitRequests; });
    quits.first()->trigger();
    EXPECT_EQ(quitRequests, 1);
}

TEST_F(MainWindowTest, WithoutATrayClosingMinimisesAndTheMenuBarHoldsTheTrayCommands)
{
    FakeSystemTray tray(false);
    MurvelMenu trayCommands(rig.model, *rig.updater, rig.pasteboard, {});
    window().followTray(tray, trayCommands.menu());
    rig.startReady();
    QAction* commands = trayCommands.menu().menuAction();
    ASSERT_TRUE(window().menuBar()->actions().contains(commands));

    const struct {
        bool hasTray;
        bool hidden;
        bool commandsShown;
    } cases[] = {{false, false, true}, {true, true, false}, {false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hasTray ? "with a tray" : "without a tray");
        tray.setAvailable(c.hasTray);
        window().present();
        settle();
        EXPECT_FALSE(window().close());
        settle();
        EXPECT_EQ(window().isHidden(), c.hidden);
        EXPECT_EQ(window().isMinimized(), !c.hidden);
        EXPECT_EQ(commands->isVisible(), c.commandsShown);
    }
    QStringList titles;
    for (const MurvelMenu::Item& item : trayCommands.shownItems())
        titles << item.title;
    EXPECT_EQ(titles, (QStringList{"Start Dictation (Right Alt)", "", "Copy Latest Dictation", "History"}))
        << "the tray's commands but those of the window itself: it is open, and Quit is its own";
}

TEST_F(MainWindowTest, CheckForUpdatesIsHiddenInABuildWithoutUpdates)
{
    rig.updater = std::make_unique<AppUpdater>(rig.model.dictation(), rig.framework, rig.settings,
                                               AppUpdater::BundleInfo{std::nullopt, QStringLiteral("100")});
    rig.model.setUpdater(rig.updater.get());
    rig.updater->start();
    QMenu* menu = window().menuBar()->actions().first()->menu();
    emit menu->aboutToShow();
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Check for Updates…"))
            EXPECT_FALSE(action->isVisible());
}

TEST_F(MainWindowTest, SidebarReadsInChinese)
{
    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    const QString label = MainWindow::paneLabel(Pane::history);
    useInterfaceLocale(QLocale(QLocale::English));
    EXPECT_NE(label, "History");
    EXPECT_FALSE(label.isEmpty());
}

TEST_F(MainWindowTest, SavesScreenshots)
{
    const QString screenshots = QStringLiteral(MURVEL_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(screenshots));
    window().show();
    settle();
    EXPECT_TRUE(window().grab().save(screenshots + QStringLiteral("/window-looking-for-pack.png")));
    rig.privacy.trusted = false;
    rig.start();
    settle();
    EXPECT_TRUE(window().grab().save(screenshots + QStringLiteral("/window-setup.png")));
    rig.privacy.trusted = true;
    rig.history.add(QStringLiteral("Let's meet at noon by the fountain."));
    // A second launch on the same model: the window only needs a pack found on disk.
    rig.stores.pack(VoicePackSize::standard).installed = true;
    rig.start();
    settle();
    EXPECT_TRUE(window().grab().save(screenshots + QStringLiteral("/window-home.png")));
    rig.model.setPane(Pane::history);
    settle();
    EXPECT_TRUE(window().grab().save(screenshots + QStringLiteral("/window-history.png")));

    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    rig.model.setPane(Pane::home);
    MainWindow chinese(rig.model, rig.windowServices());
    chinese.show();
    settle();
    EXPECT_TRUE(chinese.grab().save(screenshots + QStringLiteral("/window-home-zh_CN.png")));
    useInterfaceLocale(QLocale(QLocale::English));
}

} // namespace
} // namespace murvel::test
