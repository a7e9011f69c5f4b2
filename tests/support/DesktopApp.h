#pragma once

#include "platform/Accessibility.h"
#include "platform/Workspace.h"

#include <QProcess>
#include <QTemporaryDir>
#include <chrono>

namespace murvel::test {

// A real application of the distribution, started inside the integration test desktop with a settings
// folder of its own, and stopped when this object goes away.
class DesktopApp {
public:
    DesktopApp(QString program, QStringList arguments);
    ~DesktopApp();
    DesktopApp(const DesktopApp&) = delete;
    DesktopApp& operator=(const DesktopApp&) = delete;

    // Starts the application and waits until its window is the active one.
    [[nodiscard]] bool start(Workspace& workspace, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Waits until the application reports a focused accessible object that is not a window (its text field),
    // of the given role if one is given.
    [[nodiscard]] bool waitForFocusedField(Accessibility& accessibility,
                                           std::chrono::milliseconds limit = std::chrono::seconds(15),
                                           const QString& role = {});
    void stop();

    qint64 processID() const { return m_process.processId(); }
    // What the last start or wait for a field saw when it failed.
    QString seen() const { return m_seen; }
    // Everything the application wrote to its standard output and error so far, for failure messages.
    QByteArray output();
    // A file in the application's own folder (for documents to open, or what a terminal writes).
    QString filePath(const QString& name) const { return m_home.filePath(name); }

private:
    QString m_program;
    QStringList m_arguments;
    QTemporaryDir m_home;
    QProcess m_process;
    QByteArray m_output;
    QString m_seen;
};

} // namespace murvel::test
