#include "support/PreviousClipboard.h"

#include <QFile>
#include <random>

namespace murvel::test {

PreviousClipboard::Targets PreviousClipboard::small()
{
    return {
        {"UTF8_STRING", "copied before"},
        {"text/html", "<b>copied</b> before"},
        {"image/png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\x01\xff", 19)},
    };
}

PreviousClipboard::Targets PreviousClipboard::large()
{
    std::mt19937 random(19);
    QByteArray image("\x89PNG\r\n\x1a\n", 8);
    while (image.size() < 480 * 1024)
        image.append(char(random()));
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary.append(char(i * 7));
    Targets targets = small();
    targets[2].second = image;
    targets.append({"application/x-murvel-test", binary});
    return targets;
}

PreviousClipboard::PreviousClipboard(Targets targets) : m_targets(std::move(targets)) {}

PreviousClipboard::~PreviousClipboard()
{
    m_owner.kill();
    m_owner.waitForFinished(3000);
}

bool PreviousClipboard::own()
{
    QStringList arguments;
    for (const auto& [target, data] : m_targets) {
        const QString path = m_files.filePath(QString::number(arguments.size()));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return false;
        arguments << target + '=' + path;
    }
    m_owner.start(QStringLiteral(MURVEL_BINARY_DIR "/tests/tools/clipboard_owner"), arguments);
    return m_owner.waitForReadyRead(5000) && m_owner.readLine().trimmed() == "ready";
}

bool PreviousClipboard::isBack() const
{
    for (const auto& [target, data] : m_targets) {
        if (read(target) != data)
            return false;
    }
    return true;
}

QByteArray PreviousClipboard::read(const QString& target)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard", "-t", target});
    if (!xclip.waitForFinished(5000))
        return "(xclip did not answer)";
    return xclip.readAllStandardOutput();
}

} // namespace murvel::test
