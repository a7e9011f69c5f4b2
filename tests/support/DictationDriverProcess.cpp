#include "support/DictationDriverProcess.h"

#include "support/EventLoop.h"
#include "support/MicrophoneFeed.h"

#include <QFile>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace murvel::test {

namespace {

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The words, spoken, as the test microphone's raw stereo float samples; made once per test program.
QByteArray spokenWords()
{
    static const QByteArray samples = [] {
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("speech.wav"));
        const QString raw = dir.filePath(QStringLiteral("speech.raw"));
        if (!run(QStringLiteral("espeak-ng"), {"-w", wav, "hello from murvel"})
            || !run(QStringLiteral("sox"), {wav, "-r", "48000", "-c", "2", "-e", "floating-point", "-b", "32", "-t",
                                            "raw", raw, "pad", "0.3", "0.8"}))
            return QByteArray();
        QFile file(raw);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return samples;
}

} // namespace

DictationDriverProcess::DictationDriverProcess(const QStringList& arguments, const QProcessEnvironment& environment)
{
    m_process.setProcessEnvironment(environment);
    m_process.start(QStringLiteral(MURVEL_BINARY_DIR "/tests/tools/murvel_dictation_driver"), arguments);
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

bool DictationDriverProcess::quitsOnTerminationWithin(std::chrono::milliseconds limit)
{
    m_process.terminate();
    return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, limit)
        && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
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
                // "log: <milliseconds> <message>"
                const int timeEnd = line.indexOf(' ', 5);
                if (!line.startsWith("log: ") || timeEnd < 0 || !line.mid(timeEnd + 1).startsWith(prefix))
                    continue;
                if (seen++ == skip) {
                    time = line.mid(5, timeEnd - 5).toDouble();
                    return true;
                }
            }
            return false;
        },
        limit);
    return time;
}

double DictationDriverProcess::monotonicMilliseconds()
{
    const std::chrono::duration<double, std::milli> now = std::chrono::steady_clock::now().time_since_epoch();
    return now.count();
}

bool DictationDriverProcess::speak()
{
    const QByteArray samples = spokenWords();
    if (samples.isEmpty())
        return false;
    MicrophoneFeed feed(qEnvironmentVariable("MURVEL_TEST_MIC_FIFO"), samples);
    if (!waitUntil([&] { return feed.done(); }, 20s) || !feed.complete())
        return false;
    pause(1500ms); // the sound server's latency: the last words are still on their way
    return true;
}

} // namespace murvel::test
