#include "support/SelectionOwnerProcess.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

namespace murvel::test {

SelectionOwnerProcess::Targets SelectionOwnerProcess::copiedContents()
{
    QImage picture(320, 240, QImage::Format_RGB32);
    QRandomGenerator noise(19);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, noise.generate());
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QByteArray binary;
    for (int i = 0; i < 70000; ++i)
        binary.append(char(i * 7 % 256));
    return {{"UTF8_STRING", "copied before"},
            {"text/html", "<b>copied</b> before"},
            {"image/png", png},
            {"application/x-murvel-test", binary}};
}

SelectionOwnerProcess::SelectionOwnerProcess(QString selection, Targets targets, QStringList options)
    : m_selection(std::move(selection)), m_targets(std::move(targets)), m_options(std::move(options))
{
}

SelectionOwnerProcess::~SelectionOwnerProcess()
{
    m_process.kill();
    m_process.waitForFinished(3000);
}

bool SelectionOwnerProcess::start()
{
    QStringList arguments = m_options + QStringList{"--selection", m_selection};
    for (const auto& [target, data] : m_targets) {
        const QString path = m_files.filePath(QString::number(arguments.size()));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return false;
        arguments << target + '=' + path;
    }
    m_process.start(QStringLiteral(MURVEL_BINARY_DIR "/tests/tools/clipboard_owner"), arguments);
    return m_process.waitForReadyRead(30000) && m_process.readLine().trimmed() == "ready";
}

QByteArray SelectionOwnerProcess::read(const QString& selection, const QString& target)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-o", "-selection", selection.toLower(), "-t", target});
    // A picture travels in pieces, each a round trip through both clients: slow on a busy machine.
    if (!xclip.waitForFinished(30000))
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
