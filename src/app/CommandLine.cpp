#include "app/CommandLine.h"

#include "platform/LoginItem.h"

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

void CommandLine::process(const QCoreApplication& application)
{
    m_parser.process(application);
}

bool CommandLine::parse(const QStringList& arguments)
{
    return m_parser.parse(arguments);
}

} // namespace murvel
