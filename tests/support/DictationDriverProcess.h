#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <chrono>
#include <optional>

namespace murvel::test {

// The dictation driver (tests/tools) running on the test desktop, its standard output collected as it comes.
class DictationDriverProcess {
public:
    DictationDriverProcess();
    ~DictationDriverProcess();

    // Waits until `line` has been printed `times` times in all.
    bool printed(const QByteArray& line, int times = 1, std::chrono::milliseconds limit = std::chrono::seconds(20));
    QByteArray output();
    // How many dictations have ended so far.
    int finishedDictations() { return int(output().count("event: dictation_finished ")); }

    // Waits for a log line starting with `prefix`, printed after the first `skip` such lines;
    // answers its time on the monotonic clock, in milliseconds.
    std::optional<double> loggedAt(const QByteArray& prefix, int skip = 0,
                                   std::chrono::milliseconds limit = std::chrono::seconds(20));

private:
    QProcess m_process;
    QByteArray m_output;
};

// "hello from murvel", spoken by espeak-ng, as the test microphone's raw stereo float samples; files go to `dir`.
QByteArray spokenSamples(const QString& dir);

// Writes the samples into the test microphone at the pace the sound server reads them; answers whether all went.
bool feedMicrophone(const QByteArray& samples);

// The monotonic clock's time in milliseconds, as the driver's log lines give it.
double monotonicMilliseconds();

} // namespace murvel::test
