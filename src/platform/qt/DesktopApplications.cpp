#include "platform/qt/DesktopApplications.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <tuple>

namespace murvel {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const QString nameKey = QStringLiteral("Name");
const QLatin1String entrySuffix(".desktop");

bool isFieldCode(const QString& argument)
{
    static const QRegularExpression fieldCode(QStringLiteral("^%[a-zA-Z]$"));
    return fieldCode.match(argument).hasMatch();
}

fs::path localPath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

// The time of the folder's last change; the clock's minimum when it does not exist.
fs::file_time_type modificationTime(const fs::path& folder)
{
    std::error_code error;
    return fs::last_write_time(folder, error);
}

} // namespace

DesktopApplications::DesktopApplications(QStringList folders) : m_folders(std::move(folders)) {}

QStringList DesktopApplications::standardFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

void DesktopApplications::refresh()
{
    std::lock_guard lock(m_mutex);
    readIfChanged();
}

QString DesktopApplications::nameOf(const Running& application, const QString& locale)
{
    std::lock_guard lock(m_mutex);
    readIfChanged();
    // Among equal matches the menus' own entries come before hidden ones, then the folders' precedence.
    using Order = std::tuple<int, bool, int, QString>;
    const Entry* best = nullptr;
    Order bestOrder;
    for (const Entry& entry : m_entries) {
        const auto rank = matchRank(entry, application);
        if (!rank)
            continue;
        Order order{*rank, entry.noDisplay, entry.folder, entry.id};
        if (!best || order < bestOrder) {
            best = &entry;
            bestOrder = std::move(order);
        }
    }
    return best ? best->keys.localizedValue(nameKey, locale) : QString();
}

std::optional<int> DesktopApplications::matchRank(const Entry& entry, const Running& application)
{
    const auto namesTheWindow = [&](const QString& name, Qt::CaseSensitivity sensitivity) {
        return !name.isEmpty() && (name.compare(application.windowInstance, sensitivity) == 0 ||
                                   name.compare(application.windowClass, sensitivity) == 0);
    };
    if (namesTheWindow(entry.startupWMClass, Qt::CaseSensitive))
        return 0;
    if (namesTheWindow(entry.startupWMClass, Qt::CaseInsensitive))
        return 1;
    if (namesTheWindow(entry.id, Qt::CaseInsensitive))
        return 2;
    if (!application.executable.isEmpty() && entry.programs.contains(application.executable))
        return entry.plainExec ? 3 : 4; // "mousepad %U" rather than "mousepad --preferences"
    return std::nullopt;
}

void DesktopApplications::readIfChanged()
{
    if (!m_read || !isCurrent()) {
        readFolders();
        m_read = true;
    }
}

bool DesktopApplications::isCurrent() const
{
    return m_settled && std::all_of(m_stamps.begin(), m_stamps.end(), [](const Stamp& stamp) {
               return modificationTime(stamp.folder) == stamp.modified;
           });
}

void DesktopApplications::readFolders()
{
    // File times advance in clock ticks (seconds on some file systems): an entry added in the tick in which
    // its folder was read would leave the folder's time as it was.
    const fs::file_time_type settledBefore = fs::file_time_type::clock::now() - 2s;
    m_entries.clear();
    m_stamps.clear();
    QSet<QString> seenIDs;
    for (int folder = 0; folder < m_folders.size(); ++folder)
        readFolder(folder, seenIDs);
    m_settled = std::all_of(m_stamps.begin(), m_stamps.end(),
                            [&](const Stamp& stamp) { return stamp.modified < settledBefore; });
}

void DesktopApplications::readFolder(int folder, QSet<QString>& seenIDs)
{
    const fs::path root = localPath(m_folders[folder]);
    m_stamps.push_back({root, modificationTime(root)});
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        std::error_code statError;
        if (it->is_directory(statError)) {
            m_stamps.push_back({it->path(), modificationTime(it->path())});
            continue;
        }
        const QString relative = QFile::decodeName(it->path().lexically_relative(root).c_str());
        if (!relative.endsWith(entrySuffix) || !it->is_regular_file(statError))
            continue;
        QString id = relative.chopped(entrySuffix.size());
        id.replace(QLatin1Char('/'), QLatin1Char('-'));
        // The first folder's entry of a name hides later ones, also when it is itself hidden or broken.
        if (seenIDs.contains(id))
            continue;
        seenIDs.insert(id);

        if (auto entry = applicationEntry(QFile::decodeName(it->path().c_str()), id, folder))
            m_entries.push_back(std::move(*entry));
    }
}

std::optional<DesktopApplications::Entry> DesktopApplications::applicationEntry(const QString& path, const QString& id,
                                                                                int folder)
{
    const auto keys = DesktopEntry::read(path, {QStringLiteral("Type"), nameKey, QStringLiteral("Hidden"),
                                                QStringLiteral("NoDisplay"), QStringLiteral("StartupWMClass"),
                                                QStringLiteral("Exec"), QStringLiteral("TryExec")});
    if (!keys || keys->boolean(QStringLiteral("Hidden")) || keys->value(nameKey).isEmpty()
        || keys->value(QStringLiteral("Type")) != QLatin1String("Application"))
        return std::nullopt;
    const QStringList exec = keys->execArguments();
    QStringList programs;
    for (const QString& program : {exec.value(0), keys->value(QStringLiteral("TryExec"))})
        if (!program.isEmpty())
            programs << QFileInfo(program).fileName();
    return Entry{id, folder, *keys, keys->value(QStringLiteral("StartupWMClass")), programs,
                 !exec.isEmpty() && std::all_of(exec.begin() + 1, exec.end(), isFieldCode),
                 keys->boolean(QStringLiteral("NoDisplay"))};
}

} // namespace murvel
