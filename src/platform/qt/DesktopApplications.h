#pragma once

#include "platform/qt/DesktopEntry.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace murvel {

// The applications the desktop's menus offer: the desktop entries of the XDG application folders. Finds
// the entry of a running application by what the window system tells of it, and answers the name the menus
// show. The entries are read once and read again only when one of the folders has changed.
class DesktopApplications {
public:
    // A running application as the window system sees it.
    struct Running {
        QString windowInstance; // the instance part of WM_CLASS
        QString windowClass; // its class part
        QString executable; // the file name of the process's program
    };

    // `folders` in order of precedence: an entry hides those of the same name in later folders.
    explicit DesktopApplications(QStringList folders = standardFolders());

    // $XDG_DATA_HOME/applications, then applications/ in each of $XDG_DATA_DIRS, with their defaults.
    static QStringList standardFolders();

    // Reads the entries when they were never read or one of the folders has changed since.
    void refresh();

    // The Name of the application's entry in `locale` ("zh_CN"); empty when no entry matches. The entry
    // whose StartupWMClass is the window's class comes first, then the entry named after the window's
    // class, then one that starts the process's program.
    QString nameOf(const Running& application, const QString& locale);

private:
    struct Entry {
        QString id; // the file's path under its folder, '/' read as '-', without ".desktop"
        int folder = 0;
        DesktopEntry keys;
        QString startupWMClass;
        QStringList programs; // file names of the Exec and TryExec programs
        bool plainExec = false; // Exec gives the program no arguments other than field codes
        bool noDisplay = false;
    };
    struct Stamp {
        std::filesystem::path folder;
        std::filesystem::file_time_type modified;
    };

    static std::optional<int> matchRank(const Entry& entry, const Running& application);
    void readIfChanged();
    bool isCurrent() const;
    void readFolders();
    void readFolder(int folder, QSet<QString>& seenIDs);
    // Nothing for a hidden entry, one of another type than an application, or one without a name.
    static std::optional<Entry> applicationEntry(const QString& path, const QString& id, int folder);

    const QStringList m_folders;
    std::mutex m_mutex;
    bool m_read = false;
    // A folder changed within the file system's clock resolution of reading may change again unseen.
    bool m_settled = false;
    std::vector<Entry> m_entries;
    std::vector<Stamp> m_stamps;
};

} // namespace murvel
