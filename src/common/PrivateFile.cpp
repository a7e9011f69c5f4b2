#include "common/PrivateFile.h"

#include "common/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace murvel {

namespace {

// Enough for every name of one second taken; past that something else is wrong.
constexpr int asideAttempts = 100;

QString asideName(const QFileInfo& file, const QDateTime& now, int attempt)
{
    QString name = file.completeBaseName() + QStringLiteral(".unreadable-") +
                   now.toUTC().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    if (attempt > 0)
        name += QLatin1Char('-') + QString::number(attempt + 1);
    if (!file.suffix().isEmpty())
        name += QLatin1Char('.') + file.suffix();
    return file.absoluteDir().filePath(name);
}

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

} // namespace

void PrivateFile::makeFolders(const std::filesystem::path& folder)
{
    std::filesystem::path current;
    for (const std::filesystem::path& part : folder.lexically_normal()) {
        current /= part;
        std::error_code ignored;
        if (part.empty() || std::filesystem::is_directory(current, ignored))
            continue;
        if (::mkdir(current.c_str(), folderMode) == 0)
            continue;
        const int error = errno;
        // Another process may have made it meanwhile.
        if (error != EEXIST || !std::filesystem::is_directory(current, ignored))
            throw std::system_error(error == EEXIST ? ENOTDIR : error, std::generic_category(),
                                    "creating " + current.string());
    }
}

void PrivateFile::makeOwnFolder(const QString& folder)
{
    try {
        makeFolders(nativePath(folder));
    } catch (const std::system_error& failure) {
        qCWarning(lcStorage, "%s", failure.what());
        return;
    }
    if (!QFile::setPermissions(folder, permissions | QFileDevice::ExeOwner))
        qCWarning(lcStorage, "%s could not be made private", qUtf8Printable(folder));
}

bool PrivateFile::write(const QString& path, const QByteArray& bytes, QString& error)
{
    try {
        makeFolders(nativePath(QFileInfo(path).absolutePath()));
    } catch (const std::system_error& failure) {
        error = QString::fromLocal8Bit(failure.what());
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    // Private before it takes the old file's place, not only after.
    file.setPermissions(permissions);
    // A full disk shows as a short write or a failed flush: the old file must then stay.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // A short write sets no error of its own.
        error = file.error() == QFileDevice::NoError ? QStringLiteral("only part of it could be written; the disk may be full")
                                                     : file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

std::optional<QString> PrivateFile::keepAside(const QString& path, const QDateTime& now)
{
    const QFileInfo file(path);
    for (int attempt = 0; attempt < asideAttempts; ++attempt) {
        const QString aside = asideName(file, now, attempt);
        if (QFileInfo::exists(aside))
            continue;
        // Qt's rename never replaces an existing file.
        if (!QFile::rename(path, aside))
            break;
        QFile::setPermissions(aside, permissions);
        qCWarning(lcStorage, "%s could not be read; it was kept as %s", qUtf8Printable(path), qUtf8Printable(aside));
        return aside;
    }
    qCWarning(lcStorage, "%s could not be read and could not be kept aside", qUtf8Printable(path));
    return std::nullopt;
}

} // namespace murvel
