// Latency of a dictation into the distribution's applications, with the transcription left out (the
// dictation driver's scripted speech runtime): from pressing the trigger to the captured target, and from
// letting it go to the paste keystroke. The trigger, held alone, starts the dictation 150 ms after it went
// down, by design; the capture is timed from that start. Before each dictation another client owns a clipboard of several
// targets with a 480 KB image, which the paste keeps and puts back. Runs inside the test desktop:
//   scripts/with-test-env.sh build/bench/bench_InsertionBench [--runs N] [application...]
// Applications that are not installed are skipped. Each figure is the median of the runs (the slowest in
// brackets), also as a ratio to its goal. A second row of releases to pastes is taken with a hostile client
// flooding the clipboard with conversion requests; the clipboard is then ours, put back by the dictation
// before, as it is after any dictation, so that the flood reaches this process and no other.
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/x11/X11Workspace.h"
#include "support/AppLaunch.h"
#include "support/DesktopApp.h"
#include "support/DictationDriverProcess.h"
#include "support/EventLoop.h"
#include "support/SelectionOwnerProcess.h"
#include "support/XTestClient.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace murvel;
using namespace murvel::test;
using namespace std::chrono_literals;

namespace {

constexpr double kCaptureGoal = 0.05;
constexpr double kPasteGoal = 0.15;

struct Figures {
    std::vector<double> capture; // seconds
    std::vector<double> paste;
    std::vector<double> floodedPaste;
    int failures = 0;
};

// The test tools' flooding client, running while it lives.
class Flood {
public:
    Flood()
    {
        m_process.start(QStringLiteral(MURVEL_BINARY_DIR "/tests/tools/selection_flooder"), {});
        m_running = m_process.waitForReadyRead(10000) && m_process.readLine().trimmed() == "flooding";
    }
    ~Flood()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    bool running() const { return m_running; }

private:
    QProcess m_process;
    bool m_running = false;
};

double median(std::vector<double> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

QString describe(std::vector<double> seconds, double goal)
{
    if (seconds.empty())
        return QStringLiteral("-");
    const double middle = median(seconds);
    return QStringLiteral("%1 s (%2 x goal %3 s; slowest %4 s)")
        .arg(middle, 0, 'f', 3)
        .arg(middle / goal, 0, 'f', 2)
        .arg(goal)
        .arg(*std::max_element(seconds.begin(), seconds.end()), 0, 'f', 3);
}

class Bench {
public:
    explicit Bench(int runs) : m_runs(runs) {}

    bool ready() { return m_driver.printed("ready"); }

    std::optional<Figures> measure(const QString& name)
    {
        QTemporaryDir dir;
        const auto launch = AppLaunch::of(name, dir.path());
        if (!launch)
            return std::nullopt;
        launch->applyEnvironment();
        DesktopApp app(launch->program, launch->arguments);
        Figures figures;
        // The tests' bounds: an office suite starting on a busy machine takes most of them.
        if (!app.start(m_workspace, 150s)
            || (launch->accessible && !app.waitForFocusedField(m_accessibility, 60s, launch->fieldRole))) {
            std::fprintf(stderr, "%s did not start with a focused field: %s\n%s\n", qPrintable(name),
                         qPrintable(app.seen()), app.output().constData());
            return figures;
        }
        pause(1s); // lets the application settle its first focus events
        for (int run = 0; run < m_runs; ++run) {
            SelectionOwnerProcess previous(QStringLiteral("CLIPBOARD"), SelectionOwnerProcess::copiedContents());
            if (previous.start())
                dictate(figures.paste, figures);
            else
                ++figures.failures;
        }
        Flood flood;
        if (!flood.running()) {
            std::fprintf(stderr, "the flooding client did not start\n");
            return figures;
        }
        for (int run = 0; run < m_runs; ++run)
            dictate(figures.floodedPaste, figures);
        return figures;
    }

private:
    void dictate(std::vector<double>& paste, Figures& figures)
    {
        m_keyboard.press("RALT");
        const auto started = m_driver.loggedAt("phase idle -> recording", m_dictations);
        const auto captured = m_driver.loggedAt("target ", m_dictations);
        DictationDriverProcess::speak();
        const double released = DictationDriverProcess::monotonicMilliseconds();
        m_keyboard.release("RALT");
        ++m_dictations;
        const bool finished = waitUntil([&] { return m_driver.finishedDictations() >= m_dictations; }, 20s);
        const auto pasted = m_driver.loggedAt("paste requested", m_pastes, 0ms);
        if (started && captured)
            figures.capture.push_back((*captured - *started) / 1000);
        if (pasted) {
            ++m_pastes;
            paste.push_back((*pasted - released) / 1000);
        } else {
            ++figures.failures;
            std::fprintf(stderr, "no paste%s:\n%s\n", finished ? "" : ", the dictation did not end",
                         m_driver.output().right(1500).constData());
        }
        pause(2s); // the previous clipboard comes back
    }

    int m_runs;
    X11Workspace m_workspace;
    AtspiAccessibility m_accessibility{[this] {
        auto front = m_workspace.frontmostApplication();
        return front ? front->processID : 0;
    }};
    XTestClient m_keyboard;
    DictationDriverProcess m_driver;
    int m_dictations = 0;
    int m_pastes = 0;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV")) {
        std::fprintf(stderr, "run it inside scripts/with-test-env.sh\n");
        return 2;
    }
    QStringList arguments = application.arguments().mid(1);
    int runs = 5;
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--runs")) {
        runs = std::max(1, arguments.at(1).toInt());
        arguments = arguments.mid(2);
    }
    const QStringList names = arguments.isEmpty() ? AppLaunch::names() : arguments;

    Bench bench(runs);
    if (!bench.ready()) {
        std::fprintf(stderr, "the dictation driver did not start\n");
        return 1;
    }
    std::printf("dictation latency, %d runs per application; goals: capture on press %.2f s, release to paste %.2f s\n",
                runs, kCaptureGoal, kPasteGoal);
    for (const QString& name : names) {
        const auto figures = bench.measure(name);
        if (!figures) {
            std::printf("%-15s not installed\n", qPrintable(name));
            continue;
        }
        std::printf("%-15s capture on press %s\n%-15s release to paste %s\n%-15s release to paste, flooded %s%s\n",
                    qPrintable(name), qPrintable(describe(figures->capture, kCaptureGoal)), "",
                    qPrintable(describe(figures->paste, kPasteGoal)), "",
                    qPrintable(describe(figures->floodedPaste, kPasteGoal)
                               + (figures->paste.empty() || figures->floodedPaste.empty()
                                      ? QString()
                                      : QStringLiteral(", %1 x quiet")
                                            .arg(median(figures->floodedPaste) / median(figures->paste), 0, 'f', 2))),
                    figures->failures ? qPrintable(QStringLiteral("; %1 runs without a paste").arg(figures->failures)) : "");
        std::fflush(stdout);
    }
    return 0;
}
