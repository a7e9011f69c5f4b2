#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

namespace murvel {

// The program's command line: --help, --version and the marker of a launch at sign-in. Qt's own options
// (-style, -platform…) are taken out by the application object before process() reads the rest.
class CommandLine {
    Q_DECLARE_TR_FUNCTIONS(murvel::CommandLine)

public:
    CommandLine();

    // Answers --help or --version and ends the process when either is asked for; anything else,
    // mistakes included, is left for process(). Needs an application object of any kind.
    void answerHelpAndVersion(const QStringList& arguments);
    // Reads the application's own arguments (program name first): --help, --help-all and --version are
    // answered, and a mistake (an unknown option, an argument the program takes none of) is reported;
    // either ends the process. --help-all lists the Qt options of the application object that exists.
    void process(const QStringList& arguments);
    // Reads `arguments` (program name first) without acting on them; false when they are not understood.
    bool parse(const QStringList& arguments);

    bool isLoginItemLaunch() const { return m_parser.isSet(m_loginItem); }

private:
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
    QCommandLineOption m_loginItem;
};

} // namespace murvel
