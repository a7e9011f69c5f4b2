#pragma once

#include "platform/Workspace.h"

#include <QHash>
#include <deque>
#include <vector>

namespace murvel::test {

// Running applications set up by the test. Frontmost answers come from a queue whose last entry keeps
// answering, so a test can script the user switching applications.
class FakeWorkspace final : public Workspace {
public:
    static constexpr qint64 unanswered = -1; // in `frontmost`: the window system did not answer in time

    qint64 ownProcessID() const override { return ownID; }

    FrontmostReading readFrontmost() override
    {
        if (frontmost.empty())
            return {};
        const qint64 id = frontmost.front();
        if (frontmost.size() > 1)
            frontmost.pop_front();
        if (id == unanswered)
            return {.answered = false};
        return {runningApplication(id)};
    }
    std::optional<RunningApplication> runningApplication(qint64 processID) override
    {
        auto it = running.find(processID);
        if (it == running.end())
            return std::nullopt;
        return RunningApplication{processID, *it};
    }
    void activate(qint64 processID) override { activated.push_back(processID); }
    bool isSecureInputEnabled() override { return secureInput; }

    void launch(qint64 processID, const QString& name) { running.insert(processID, name); }

    qint64 ownID = 100;
    std::deque<qint64> frontmost; // process ids; 0 means none in front, or `unanswered`
    QHash<qint64, QString> running;
    std::vector<qint64> activated;
    bool secureInput = false;
};

} // namespace murvel::test
