#include "common/MurvelError.h"
#include "dictation/AudioCapture.h"
#include "dictation/SpeechSegmenter.h"
#include "platform/pulse/PulseAudioInputEngine.h"
#include "support/EventLoop.h"
#include "support/MicrophoneFeed.h"
#include "support/ScopedEnvironment.h"
#include "support/StreamCollector.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

const QString unusableText = "Couldn’t use this microphone. Check your sound input device.";

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

double wavSeconds(const QString& path)
{
    QProcess soxi;
    soxi.start("soxi", {"-D", path});
    soxi.waitForFinished(10000);
    return soxi.readAllStandardOutput().trimmed().toDouble();
}

// A sound server of the test's own, with the modules it is given, reached through PULSE_SERVER.
class PrivateSoundServer {
public:
    explicit PrivateSoundServer(const QStringList& modules)
    {
        m_socket = m_dir.filePath("native");
        QStringList arguments{"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=false",
                              "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + m_socket};
        for (const QString& module : modules)
            arguments << "-L" << module;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", m_dir.path());
        environment.insert("HOME", m_dir.path());
        // Off the session bus, where the environment's own server holds the sound server's name.
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        environment.remove("DISPLAY");
        m_process.setProcessEnvironment(environment);
        m_process.start("pulseaudio", arguments);
        m_server.emplace("PULSE_SERVER", ("unix:" + m_socket).toUtf8());
    }
    ~PrivateSoundServer() { quit(); }

    QString directory() const { return m_dir.path(); }

    bool ready()
    {
        return waitUntil([&] { return run("pactl", {"--server", "unix:" + m_socket, "info"}); }, 15s);
    }
    void quit()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_process;
    std::optional<ScopedEnvironment> m_server;
};

class AudioCaptureIntegration : public testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs the integration test environment";
    }

    void expectStartFailsWithTheMicrophoneText()
    {
        QElapsedTimer timer;
        timer.start();
        try {
            capture.start();
            ADD_FAILURE() << "recording started";
        } catch (const MurvelError& error) {
            EXPECT_EQ(error.errorDescription(), unusableText);
        }
        EXPECT_LT(timer.elapsed(), PulseAudioInputEngine::serverWait.count() + 2000);
    }

    // Records from `source` on `server` until the first half second has arrived.
    void startRecordingFrom(PrivateSoundServer& server, const QString& source)
    {
        ASSERT_TRUE(server.ready());
        ASSERT_TRUE(run("pactl", {"set-default-source", source}));
        capture.onInterruption = [this] { ++interruptions; };
        recording.emplace(capture.start());
        ASSERT_TRUE(waitUntil([&] { return recording->samples().size() > 8000; }, 10s));
    }

    AudioCapture capture{&PulseAudioInputEngine::create};
    int interruptions = 0;
    std::optional<StreamCollector> recording;
};

TEST_F(AudioCaptureIntegration, TwoSpokenPhrasesBecomeTwoUtterancesOfTheirLength)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("first.wav"), second = dir.filePath("second.wav");
    const QString raw = dir.filePath("speech.raw");
    // Each phrase trimmed to its speech, so that the silence around it is exactly what is added below.
    const QStringList trim{"silence", "1", "0.02", "0.5%", "reverse", "silence", "1", "0.02", "0.5%", "reverse"};
    ASSERT_TRUE(run("espeak-ng", {"-w", dir.filePath("first-raw.wav"), "Please send the report before Friday afternoon."}));
    ASSERT_TRUE(run("espeak-ng", {"-w", dir.filePath("second-raw.wav"), "The quick brown fox jumps over the lazy dog."}));
    ASSERT_TRUE(run("sox", QStringList{dir.filePath("first-raw.wav"), first} + trim));
    ASSERT_TRUE(run("sox", QStringList{dir.filePath("second-raw.wav"), second} + trim));
    // Half a second before, 1.5 s between and a second after the phrases, as the test microphone's
    // native format: 48 kHz stereo float.
    ASSERT_TRUE(run("sox", {first, dir.filePath("first-padded.wav"), "pad", "0.5", "1.5"}));
    ASSERT_TRUE(run("sox", {dir.filePath("first-padded.wav"), second, "-r", "48000", "-c", "2", "-e", "floating-point",
                            "-b", "32", "-t", "raw", raw, "pad", "0", "1"}));
    QFile rawFile(raw);
    ASSERT_TRUE(rawFile.open(QIODevice::ReadOnly));
    const QByteArray speech = rawFile.readAll();
    const double inputSeconds = double(speech.size()) / (48000 * 2 * sizeof(float));
    const double speechSeconds = wavSeconds(first) + wavSeconds(second);
    ASSERT_GT(speechSeconds, 2.0);

    auto stream = capture.start();
    StreamCollector collector(stream);
    {
        MicrophoneFeed feed(qEnvironmentVariable("MURVEL_TEST_MIC_FIFO"), speech);
        ASSERT_TRUE(waitUntil([&] { return feed.done(); }, 60s));
    }
    // What the pipe still holds reaches the recording within a few fragments.
    waitUntil([&] { return collector.samples().size() >= std::size_t((inputSeconds - 0.05) * 16000); }, 5s);
    capture.stop();
    ASSERT_TRUE(waitUntil([&] { return collector.ended(); }, 5s));

    const auto recorded = collector.samples();
    EXPECT_NEAR(double(recorded.size()) / 16000, inputSeconds, 0.1);
    // Buffers of at most 1024 frames at 48 kHz.
    for (const auto& chunk : collector.chunks())
        ASSERT_LE(chunk.size(), 406u);

    SpeechSegmenter segmenter;
    std::vector<std::vector<float>> utterances;
    for (const auto& chunk : collector.chunks()) {
        for (auto& segment : segmenter.append(chunk).segments)
            utterances.push_back(std::move(segment));
    }
    if (auto last = segmenter.finish())
        utterances.push_back(std::move(*last));
    ASSERT_EQ(utterances.size(), 2u);
    // Each utterance is its phrase with 300 ms of lead-in and 200 ms of tail, give or take the frames
    // the segmenter needs to hear an onset and the quiet ends of a phrase it does not count as speech.
    const double utteranceSeconds = double(utterances[0].size() + utterances[1].size()) / 16000;
    EXPECT_NEAR(utteranceSeconds, speechSeconds + 2 * 0.5, 0.3);
}

TEST_F(AudioCaptureIntegration, NoSoundServerFailsTheStartWithTheMicrophoneText)
{
    QTemporaryDir dir;
    ScopedEnvironment server("PULSE_SERVER", ("unix:" + dir.filePath("nobody-listens")).toUtf8());
    expectStartFailsWithTheMicrophoneText();
}

TEST_F(AudioCaptureIntegration, ASoundServerThatNeverAnswersFailsTheStartInBoundedTime)
{
    QTemporaryDir dir;
    QLocalServer silent; // takes the connection and says nothing
    ASSERT_TRUE(silent.listen(dir.filePath("silent")));
    ScopedEnvironment server("PULSE_SERVER", ("unix:" + silent.fullServerName()).toUtf8());
    expectStartFailsWithTheMicrophoneText();
}

TEST_F(AudioCaptureIntegration, ASoundServerWithoutSourcesFailsTheStartWithTheMicrophoneText)
{
    PrivateSoundServer server({});
    ASSERT_TRUE(server.ready());
    expectStartFailsWithTheMicrophoneText();
}

TEST_F(AudioCaptureIntegration, ALostSoundServerEndsTheCaptureAsAnInterruption)
{
    PrivateSoundServer server({"module-null-sink sink_name=speaker", "module-sine-source source_name=tone rate=44100"});
    ASSERT_NO_FATAL_FAILURE(startRecordingFrom(server, "tone"));

    server.quit();

    ASSERT_TRUE(waitUntil([&] { return recording->ended(); }, 30s));
    EXPECT_EQ(interruptions, 1);
}

TEST_F(AudioCaptureIntegration, ARecordingStreamThatFailsIsAConfigurationChange)
{
    // No sink, so no monitor source either: nothing can take the recording over when the tone goes.
    PrivateSoundServer server({"module-sine-source source_name=tone"});
    ASSERT_NO_FATAL_FAILURE(startRecordingFrom(server, "tone"));

    ASSERT_TRUE(run("pactl", {"unload-module", "module-sine-source"}));

    // The restart finds no source left, so the capture gives up and says so.
    ASSERT_TRUE(waitUntil([&] { return recording->ended(); }, 15s));
    EXPECT_EQ(interruptions, 1);
}

TEST_F(AudioCaptureIntegration, MovingTheStreamToAnotherSourceKeepsRecording)
{
    PrivateSoundServer server({"module-null-sink sink_name=speaker", "module-sine-source source_name=low frequency=300",
                               "module-sine-source source_name=high frequency=600"});
    ASSERT_NO_FATAL_FAILURE(startRecordingFrom(server, "low"));

    ASSERT_TRUE(run("pactl", {"set-default-source", "high"}));
    // The newest half second turns into the other source's tone: twice the zero crossings.
    const auto recentCrossings = [&] {
        const auto recorded = recording->samples();
        int crossings = 0;
        for (std::size_t i = recorded.size() - 8000; i < recorded.size(); ++i)
            crossings += (recorded[i - 1] < 0) != (recorded[i] < 0);
        return crossings;
    };
    EXPECT_TRUE(waitUntil([&] { return std::abs(recentCrossings() - 600) < 30; }, 10s));
    capture.stop();
    settle();

    EXPECT_EQ(interruptions, 0);
    EXPECT_TRUE(recording->ended());
}

} // namespace
} // namespace murvel::test
