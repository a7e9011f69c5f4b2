#include "support/SelectionOwnerProcess.h"

#include <QFile>

namespace murvel::test {

SelectionOwnerProcess::SelectionOwnerProcess(QString selection, Targets targets)
    : m_selection(std::move(selection)), m_targets(std::move(targets))
{
}

SelectionOwnerProcess::~SelectionOwnerProcess()
{
    m_process.kill();
    m_process.waitForFinished(3000);
}

bool SelectionOwnerProcess::start()
{
    QStringList arguments{"--selection", m_selection};
    for (const auto& [target, data] : m_targets) {
        const QString path = m_files.filePath(QString::number(arguments.size()));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return false;
        arguments << target + '=' + path;
    }
    m_process.start(QStringLiteral(MURVEL_BINARY_DIR "/tests/tools/clipboard_owner"), arguments);
    return m_process.waitForReadyRead(5000) && m_process.readLine().trimmed() == "ready";
}

QByteArray SelectionOwnerProcess::read(const QString& selection, const QString& target)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-o", "-selection", selection.toLower(), "-t", target});
    if (!xclip.waitForFinished(5000))
        return "(xclip did not answer)";
    return xclip.readAllStandardOutput();
}

QStringList SelectionOwnerProcess::changedTargets() const
{
    QStringList changed;
    for (const auto& [target, data] : m_targets) {
        if (read(m_selection, target) != data)
            changed << target;
    }
    return changed;
}

} // namespace murvel::test
