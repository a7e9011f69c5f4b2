#pragma once

#include <QStringList>
#include <QtGlobal>

namespace murvel::test {

// Collects the log lines written while it lives.
class LogCollector {
public:
    LogCollector() { s_lines.clear(), m_previous = qInstallMessageHandler(&collect); }
    ~LogCollector() { qInstallMessageHandler(m_previous); }
    const QStringList& lines() const { return s_lines; }

private:
    static void collect(QtMsgType, const QMessageLogContext&, const QString& message) { s_lines.append(message); }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace murvel::test
