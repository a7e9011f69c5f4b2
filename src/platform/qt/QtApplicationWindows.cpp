#include "platform/qt/QtApplicationWindows.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace murvel {

namespace {

bool isShownOrdinaryWindow(const AppWindow& window)
{
    return window.titled && !window.panel && window.visible && !window.miniaturized;
}

} // namespace

QtApplicationWindows::QtApplicationWindows(QObject* parent) : QObject(parent) {}

std::vector<AppWindow> QtApplicationWindows::windows() const
{
    std::vector<AppWindow> result;
    for (const QWidget* widget : QApplication::topLevelWidgets())
        result.push_back(describe(*widget));
    return result;
}

void QtApplicationWindows::activate()
{
    QWidget* target = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!isShownOrdinaryWindow(describe(*widget)))
            continue;
        if (!target || widget == QApplication::activeWindow())
            target = widget;
    }
    if (!target)
        return;
    target->raise();
    target->activateWindow();
}

void QtApplicationWindows::subscribe(WindowHandler becameKey, WindowHandler willClose)
{
    m_becameKey = std::move(becameKey);
    m_willClose = std::move(willClose);
    qApp->installEventFilter(this);
}

AppWindow QtApplicationWindows::describe(const QWidget& window)
{
    const Qt::WindowType type = window.windowType();
    const bool framed = !window.windowFlags().testFlag(Qt::FramelessWindowHint);
    return AppWindow{
        .id = reinterpret_cast<quintptr>(&window),
        .titled = framed && (type == Qt::Window || type == Qt::Dialog),
        .panel = type == Qt::Tool,
        .visible = window.isVisible(),
        .miniaturized = window.isMinimized(),
    };
}

bool QtApplicationWindows::eventFilter(QObject* watched, QEvent* event)
{
    const bool activated = event->type() == QEvent::WindowActivate;
    const bool closed = event->type() == QEvent::Hide && !event->spontaneous();
    if (activated || closed) {
        // Activation also reaches every child of the window; only the window itself counts.
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (widget && widget->isWindow()) {
            const WindowHandler& handler = activated ? m_becameKey : m_willClose;
            if (handler)
                handler(describe(*widget));
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace murvel
