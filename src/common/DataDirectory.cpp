#include "common/DataDirectory.h"

#include <QDir>

namespace murvel {

QString dataDirectory()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG rules ignore a relative path.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Murvel"));
}

} // namespace murvel
