#pragma once

#include "platform/LoginItem.h"

#include <QCoreApplication>
#include <QString>
#include <functional>
#include <optional>

namespace murvel {

// The login item as an XDG autostart desktop entry: a file in $XDG_CONFIG_HOME/autostart that starts
// a program with LoginItem::launchArgument. It counts as enabled while the file starts a program that is
// there, whichever copy of Murvel wrote it, and the user has not switched it off in the desktop's startup
// settings; registering writes it afresh for this item's program, so a switched-off or outdated entry is
// turned back on.
class XdgAutostartLoginItem final : public LoginItem {
    Q_DECLARE_TR_FUNCTIONS(murvel::XdgAutostartLoginItem)

public:
    // The program to start, asked afresh at each look and change.
    using ProgramLookup = std::function<QString()>;

    XdgAutostartLoginItem(QString entryPath, QString program);
    XdgAutostartLoginItem(QString entryPath, ProgramLookup program);
    // This application's entry, named after its bundle identifier, starting what the desktop's application
    // menu starts (the installed program where a launcher is installed), else the running executable. The
    // application folders are read at each change: Murvel may be installed while this copy runs.
    static XdgAutostartLoginItem forThisApplication();

    Status status() const override;
    void registerItem() override;
    void unregisterItem() override;
    void openSettings() override;
    QString folder() const override;

    // The Exec value for `program` followed by the launch argument, quoted and escaped as desktop
    // entries require; nothing for a path that cannot be written on one line.
    static std::optional<QString> execValue(const QString& program);
    static QString entryText(const QString& execValue);

private:
    QString m_entryPath;
    ProgramLookup m_program;
};

} // namespace murvel
