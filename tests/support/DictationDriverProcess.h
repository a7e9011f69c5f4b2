#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <optional>

namespace murvel::test {

// The dictation driver (tests/tools) running as a process of its own, its standard output collected as it
// comes. Only for tests inside the integration test environment.
class DictationDriverProcess {
public:
    explicit DictationDriverProcess(const QStringList& arguments = {},
                                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~DictationDriverProcess();

    // Waits until `line` has been printed `times` times in all.
    bool printed(const QByteArray& line, int times = 1, std::chrono::milliseconds limit = std::chrono::seconds(20));
    QByteArray output();
    // Sends SIGTERM and answers whether the driver then quits by itself, with status 0, within `limit`.
    bool quitsOnTerminationWithin(std::chrono::milliseconds limit);
    qint64 processID() const { return m_process.processId(); }
    // How many dictations have ended so far.
    int finishedDictations() { return int(output().count("event: dictation_finished ")); }

    // Waits for a log line starting with `prefix`, printed after the first `skip` such lines; answers its
    // time on the monotonic clock, in milliseconds.
    std::optional<double> loggedAt(const QByteArray& prefix, int skip = 0,
                                   std::chrono::milliseconds limit = std::chrono::seconds(20));
    // The monotonic clock's time in milliseconds, as the driver's log lines give it.
    static double monotonicMilliseconds();

    // Says "hello from murvel" into the test microphone, at the pace the sound server reads it, and waits
    // until the sound server has passed the last words on.
    static bool speak();

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace murvel::test
