#include "ui/MainWindow.h"

#include "app/AppUpdater.h"
#include "app/History.h"
#include "common/AppAnalytics.h"
#include "platform/SystemTray.h"
#include "ui/HistoryPane.h"
#include "ui/HomePane.h"
#include "ui/PrivacyPane.h"
#include "ui/SettingsPane.h"
#include "ui/SetupView.h"
#include "ui/Appearance.h"
#include "ui/Tint.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QStackedWidget>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

namespace murvel {
namespace {

constexpr AppModel::Pane allPanes[] = {AppModel::Pane::home, AppModel::Pane::history, AppModel::Pane::settings,
                                       AppModel::Pane::privacy};
constexpr int sidebarSymbolSize = 18;
constexpr int progressBarWidth = 160;
// Before the window manager has framed the window, room for a usual title bar and border.
constexpr QMargins assumedFrame(4, 32, 4, 4);

// `content` in the middle of a plain widget that takes the window's size.
QWidget* centred(QWidget* content, QWidget* parent)
{
    auto* frame = new QWidget(parent);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 0, Qt::AlignCenter);
    return frame;
}

} // namespace

MainWindow::Content MainWindow::contentFor(bool hasCompletedSetup, VoicePack::Phase voicePackPhase)
{
    if (hasCompletedSetup)
        return Content::panes;
    return voicePackPhase == VoicePack::Phase::checking ? Content::progress : Content::setup;
}

QSize MainWindow::fittedSize(QSize wanted, QSize available, int scrollBarWidth)
{
    if (wanted.height() > available.height())
        wanted = {wanted.width() + scrollBarWidth, available.height()};
    return wanted.boundedTo(available);
}

QString MainWindow::paneLabel(AppModel::Pane pane)
{
    switch (pane) {
    case AppModel::Pane::home:
        return tr("Home");
    case AppModel::Pane::history:
        return tr("History");
    case AppModel::Pane::settings:
        return tr("Settings");
    case AppModel::Pane::privacy:
        return tr("Privacy");
    }
    Q_UNREACHABLE();
}

QString MainWindow::paneSymbol(AppModel::Pane pane)
{
    switch (pane) {
    case AppModel::Pane::home:
        return QStringLiteral("mic");
    case AppModel::Pane::history:
        return QStringLiteral("clock.arrow.circlepath");
    case AppModel::Pane::settings:
        return QStringLiteral("gearshape");
    case AppModel::Pane::privacy:
        return QStringLiteral("hand.raised");
    }
    Q_UNREACHABLE();
}

MainWindow::MainWindow(AppModel& app, Services services, QWidget* parent)
    : QMainWindow(parent), m_app(app), m_services(services), m_undoStack(new QUndoStack(this))
{
    setWindowTitle(tr("Murvel"));
    resize(defaultSize);
    addUndoActions();
    addCommands();
    connect(&app, &AppModel::hasCompletedSetupChanged, this, &MainWindow::showContent);
    connect(&app.voicePack(), &VoicePack::phaseChanged, this, &MainWindow::showContent);
    m_content = contentFor(app.hasCompletedSetup(), app.voicePack().phase());
    setCentralWidget(makeContent(m_content));
    fitToScreen();
}

void MainWindow::present()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainWindow::showContent()
{
    const Content wanted = contentFor(m_app.hasCompletedSetup(), m_app.voicePack().phase());
    if (wanted == m_content)
        return;
    m_content = wanted;
    m_sidebar = nullptr;
    m_panes = nullptr;
    m_home = nullptr;
    m_history = nullptr;
    m_settingsPane = nullptr;
    m_privacy = nullptr;
    m_setup = nullptr;
    setCentralWidget(makeContent(wanted));
    fitToScreen();
}

void MainWindow::fitToScreen()
{
    const QRect area = availableArea();
    m_fittedFrame = knownFrame().value_or(assumedFrame);
    m_fittedSize = fittedSize(wantedSize(), area.marginsRemoved(m_fittedFrame).size(),
                              style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // The window manager keeps a window to its minimum size, even when it misses a resize of a window it is
    // still taking in; the panes set their own.
    if (m_content != Content::panes)
        setMinimumSize(m_fittedSize);
    resize(m_fittedSize);
    m_keepsInsideWorkArea = true;
    keepInsideWorkArea();
}

std::optional<QMargins> MainWindow::knownFrame() const
{
    const QWindow* window = windowHandle();
    if (!window || !isVisible())
        return std::nullopt;
    const QMargins frame = window->frameMargins();
    return frame.isNull() ? std::nullopt : std::optional(frame);
}

// A window that grew past the edge of the work area comes back inside it, once the window manager has framed
// it and given it its size: before that, its frame geometry is not where the title bar will be.
void MainWindow::keepInsideWorkArea()
{
    const std::optional<QMargins> frame = knownFrame();
    if (!m_keepsInsideWorkArea || !frame || size() != m_fittedSize)
        return;
    if (*frame != m_fittedFrame) {
        fitToScreen(); // sized for a frame it does not have
        return;
    }
    m_keepsInsideWorkArea = false;
    const QRect area = availableArea();
    const QRect framed = frameGeometry();
    if (!area.contains(framed))
        move(std::clamp(framed.left(), area.left(), std::max(area.left(), area.right() + 1 - framed.width())),
             std::clamp(framed.top(), area.top(), std::max(area.top(), area.bottom() + 1 - framed.height())));
}

QSize MainWindow::wantedSize() const
{
    const int menuHeight = menuBar()->sizeHint().height();
    switch (m_content) {
    case Content::progress:
        return progressSize + QSize(0, menuHeight);
    case Content::setup:
        return m_setup->sizeHint() + QSize(0, menuHeight);
    case Content::panes:
        // The default size, or more where the home pane needs it.
        return defaultSize.expandedTo(minimumPanesSize)
            .expandedTo({defaultSize.width(), m_home->heightForWidth(defaultSize.width() - sidebarWidth) + menuHeight});
    }
    Q_UNREACHABLE();
}

QRect MainWindow::availableArea() const
{
    const QScreen* shownOn = screen();
    return shownOn ? shownOn->availableGeometry() : QRect(QPoint(), defaultSize);
}

QWidget* MainWindow::makeContent(Content content)
{
    switch (content) {
    case Content::progress:
        return makeProgress();
    case Content::setup:
        return makeSetup();
    case Content::panes:
        return makePanes();
    }
    Q_UNREACHABLE();
}

QWidget* MainWindow::makeProgress()
{
    auto* indicator = new QProgressBar(this);
    indicator->setRange(0, 0);
    indicator->setTextVisible(false);
    indicator->setFixedWidth(progressBarWidth);
    return centred(indicator, this);
}

QWidget* MainWindow::makeSetup()
{
    m_setup = new SetupView(m_app, {m_services.settings, m_services.input, m_services.loginItem}, this);
    return m_setup;
}

QWidget* MainWindow::makePanes()
{
    auto* split = new QWidget(this);
    m_sidebar = new QListWidget(split);
    m_sidebar->setFixedWidth(sidebarWidth);
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setIconSize(QSize(sidebarSymbolSize, sidebarSymbolSize));
    m_sidebar->setSpacing(2);
    // The selection is a quiet grey, on which the orange symbols stay readable.
    m_sidebar->setStyleSheet(QStringLiteral("QListWidget { padding: 8px 4px; background: palette(window); }"
                                            "QListWidget::item { padding: 2px; border-radius: 5px; }"
                                            "QListWidget::item:selected { background: palette(midlight);"
                                            " color: palette(window-text); }"));
    m_panes = new QStackedWidget(split);
    for (AppModel::Pane pane : allPanes) {
        new QListWidgetItem(symbolIcon(paneSymbol(pane), colorOf(Tint::orange, palette())), paneLabel(pane), m_sidebar);
    }
    m_home = new HomePane(m_app, m_services.pasteboard, m_services.clock, m_panes);
    connect(m_home, &HomePane::quitRequested, this, &MainWindow::quitRequested);
    m_history = new HistoryPane(m_app.history(), m_services.pasteboard, m_services.clock, m_panes);
    m_history->setUndoStack(m_undoStack);
    m_settingsPane = new SettingsPane(m_app, {m_services.settings, m_services.input, m_services.loginItem}, m_panes);
    m_privacy = new PrivacyPane(m_services.analytics.isEnabled(), updatesAvailable(), m_panes);
    connect(&m_services.analytics, &AppAnalytics::isEnabledChanged, m_privacy,
            [this] { m_privacy->setAnalyticsEnabled(m_services.analytics.isEnabled()); });
    if (AppUpdater* updater = m_app.updater())
        connect(updater, &AppUpdater::unavailableReasonChanged, m_privacy,
                [this] { m_privacy->setUpdatesAvailable(updatesAvailable()); });
    m_panes->addWidget(m_home);
    m_panes->addWidget(m_history);
    m_panes->addWidget(m_settingsPane);
    m_panes->addWidget(m_privacy);

    auto* layout = new QHBoxLayout(split);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_sidebar);
    layout->addWidget(m_panes, 1);

    connect(m_sidebar, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            m_app.setPane(allPanes[row]);
    });
    connect(&m_app, &AppModel::paneChanged, m_sidebar, [this] { showPane(); });
    showPane();
    setMinimumSize(minimumPanesSize);
    return split;
}

bool MainWindow::updatesAvailable() const
{
    const AppUpdater* updater = m_app.updater();
    return updater && !updater->unavailableReason();
}

void MainWindow::addUndoActions()
{
    QAction* undo = m_undoStack->createUndoAction(this, tr("Undo"));
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* redo = m_undoStack->createRedoAction(this, tr("Redo"));
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    addAction(undo);
    addAction(redo);
}

void MainWindow::addCommands()
{
    QMenu* menu = menuBar()->addMenu(tr("Murvel"));
    QAction* settings = menu->addAction(tr("Settings…"), this, [this] { m_app.showWindow(AppModel::Pane::settings); });
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    QAction* check = menu->addAction(tr("Check for Updates…"), this, [this] {
        if (AppUpdater* updater = m_app.updater())
            updater->checkForUpdates();
    });
    menu->addAction(tr("Privacy"), this, [this] { m_app.showWindow(AppModel::Pane::privacy); });
    menu->addSeparator();
    QAction* quit = menu->addAction(tr("Quit Murvel"), this, &MainWindow::quitRequested);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Asked each time the menu opens: a dictation or an install may have begun since.
    connect(menu, &QMenu::aboutToShow, check, [this, check] {
        const AppUpdater* updater = m_app.updater();
        check->setVisible(updater && !updater->unavailableReason());
        check->setEnabled(updater && updater->canCheckNow());
    });
}

void MainWindow::followTray(SystemTray& tray, QMenu& trayCommands)
{
    trayCommands.setTitle(tr("Dictation"));
    QAction* commands = menuBar()->addMenu(&trayCommands);
    auto follow = [this, &tray, commands] {
        m_hidesOnClose = tray.isAvailable();
        commands->setVisible(!m_hidesOnClose);
    };
    connect(&tray, &SystemTray::availabilityChanged, this, follow);
    follow();
}

void MainWindow::showPane()
{
    const int index = static_cast<int>(m_app.pane());
    m_sidebar->setCurrentRow(index);
    m_panes->setCurrentIndex(index);
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    keepInsideWorkArea();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    keepInsideWorkArea();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (m_hidesOnClose)
        hide();
    else
        showMinimized();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    // A permission granted in the settings shows as soon as the user comes back; the first showing needs no refresh.
    if (m_hasBeenActive)
        m_app.permissions().refresh();
    m_hasBeenActive = true;
}

} // namespace murvel
