#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace murvel {

// SIGTERM, SIGINT and SIGHUP turned into a signal on the GUI thread, so that a request to end the process
// from outside (the session ending, Ctrl+C in a terminal) takes the application's own way to quit.
// One per process.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received();

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace murvel
