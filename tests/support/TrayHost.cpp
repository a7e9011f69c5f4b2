#include "support/TrayHost.h"

#include "support/DesktopTools.h"
#include "support/EventLoop.h"

namespace murvel::test {
namespace {
constexpr int panelHeight = 32;
}

TrayHost::TrayHost(const QString& tint)
{
    m_process.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                               QString::number(panelHeight), "--transparent", "true", "--alpha", "0", "--tint", tint,
                               "--SetDockType", "true"});
    // The panel shows once it holds the tray.
    waitUntil([] { return !runTool("xdotool", {"search", "--onlyvisible", "--class", "trayer"}).isEmpty(); });
}

TrayHost::~TrayHost()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

QString TrayHost::embeddedIcon()
{
    const QStringList windows = runTool("xdotool", {"search", "--onlyvisible", "--classname", "murvel"}).split('\n');
    for (const QString& window : windows) {
        const std::optional<QRect> geometry = screenGeometry(window);
        if (geometry && geometry->width() <= 64 && geometry->height() <= 64 && geometry->y() < panelHeight)
            return window;
    }
    return {};
}

} // namespace murvel::test
