#include "support/DictationDriverProcess.h"

#include "support/EventLoop.h"
#include "support/MicrophoneFeed.h"

#include <QDir>
#include <QFile>

namespace murvel::test {

namespace {

using namespace std::chrono_literals;

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

DictationDriverProcess::DictationDriverProcess()
{
    m_process.start(QStringLiteral(MURVEL_BINARY_DIR "/tests/tools/murvel_dictation_driver"), {});
}

DictationDriverProcess::~DictationDriverProcess()
{
    m_process.kill();
    m_process.waitForFinished(3000);
}

bool DictationDriverProcess::printed(const QByteArray& line, int times, std::chrono::milliseconds limit)
{
    return waitUntil([&] { return output().count(line + '\n') >= times; }, limit);
}

QByteArray DictationDriverProcess::output()
{
    m_output += m_process.readAllStandardOutput();
    return m_output;
}

std::optional<double> DictationDriverProcess::loggedAt(const QByteArray& prefix, int skip,
                                                       std::chrono::milliseconds limit)
{
    std::optional<double> time;
    waitUntil(
        [&] {
            int seen = 0;
            for (const QByteArray& line : output().split('\n')) {
                const QList<QByteArray> parts = line.split(' ');
                if (parts.size() > 2 && parts[0] == "log:" && line.mid(parts[0].size() + parts[1].size() + 2).startsWith(prefix)
                    && seen++ == skip) {
                    time = parts[1].toDouble();
                    return true;
                }
            }
            return false;
        },
        limit);
    return time;
}

QByteArray spokenSamples(const QString& dir)
{
    const QString wav = QDir(dir).filePath(QStringLiteral("speech.wav"));
    const QString raw = QDir(dir).filePath(QStringLiteral("speech.raw"));
    if (!run(QStringLiteral("espeak-ng"), {"-w", wav, "hello from murvel"})
        || !run(QStringLiteral("sox"), {wav, "-r", "48000", "-c", "2", "-e", "floating-point", "-b", "32", "-t", "raw",
                                        raw, "pad", "0.3", "0.8"}))
        return {};
    QFile file(raw);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool feedMicrophone(const QByteArray& samples)
{
    MicrophoneFeed feed(qEnvironmentVariable("MURVEL_TEST_MIC_FIFO"), samples);
    return waitUntil([&] { return feed.done(); }, 20s) && feed.complete();
}

double monotonicMilliseconds()
{
    const std::chrono::duration<double, std::milli> now = std::chrono::steady_clock::now().time_since_epoch();
    return now.count();
}

} // namespace murvel::test
