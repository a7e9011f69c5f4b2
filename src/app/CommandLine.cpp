#include "app/CommandLine.h"

#include "platform/LoginItem.h"

#include <cstdio>
#include <cstdlib>

namespace murvel {

CommandLine::CommandLine()
    : m_help(m_parser.addHelpOption()),
      m_version(m_parser.addVersionOption()),
      m_loginItem(LoginItem::launchArgument.mid(2), tr("Start quietly in the system tray, as at sign-in."))
{
    m_parser.setApplicationDescription(
        tr("Hold a key, speak, let go: Murvel types what you said into the text field you were typing in."));
    m_parser.addOption(m_loginItem);
}

void CommandLine::answerHelpAndVersion(const QStringList& arguments)
{
    parse(arguments);
    if (m_parser.isSet(m_help))
        m_parser.showHelp(0);
    if (m_parser.isSet(m_version))
        m_parser.showVersion();
}

void CommandLine::process(const QStringList& arguments)
{
    // Qt reports unknown options and answers its help and version options itself, ending the process.
    m_parser.process(arguments);
    if (const QStringList extra = m_parser.positionalArguments(); !extra.isEmpty()) {
        const QString error = tr("Unexpected argument '%1'.").arg(extra.first());
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(QCoreApplication::applicationName()), qUtf8Printable(error));
        std::exit(EXIT_FAILURE);
    }
}

bool CommandLine::parse(const QStringList& arguments)
{
    return m_parser.parse(arguments) && m_parser.positionalArguments().isEmpty();
}

} // namespace murvel
