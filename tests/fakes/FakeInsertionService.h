#pragma once

#include "common/AsyncEvent.h"
#include "dictation/InsertionService.h"

#include <exception>
#include <memory>
#include <vector>

namespace murvel::test {

// Insertion the test scripts: the target found, and how each paste ends. Lookups and pastes
// answer at once unless held; a held one waits for release (or its stop).
class FakeInsertionService final : public InsertionService {
public:
    struct Paste {
        QString text;
        InsertionTarget target;
        std::function<void(QString)> onRestoreFailure;
        std::function<void(bool)> setWaitingForKeys;
    };

    std::optional<InsertionTarget> target;
    bool holdLookup = false;
    bool holdPaste = false;
    bool pasteIgnoresStop = false; // a held paste then waits for release only
    bool alsoCopied = false;
    std::exception_ptr pasteError;
    bool restoring = false;

    void releaseLookup() { release(m_heldLookups); }
    void releasePaste() { release(m_heldPastes); }
    // Ends the pending restoration.
    void finishRestoring();

    int lookups = 0;
    int stoppedLookups = 0;
    std::vector<Paste> pastes;

    QCoro::Task<std::optional<InsertionTarget>> captureTarget(std::stop_token stop) override;
    QCoro::Task<bool> insert(QString text, InsertionTarget target, std::function<void(QString)> onRestoreFailure,
                             std::function<void(bool)> setWaitingForKeys, std::stop_token stop) override;
    bool isRestoring() const override { return restoring; }
    QCoro::Task<> waitForRestoration() override;

private:
    struct Hold {
        AsyncEvent done;
        bool released = false;
    };
    using Holds = std::vector<std::shared_ptr<Hold>>;
    static void release(Holds& holds);
    // Waits until released (true) or stopped (false).
    static QCoro::Task<bool> hold(Holds& holds, std::stop_token stop);

    Holds m_heldLookups;
    Holds m_heldPastes;
    std::shared_ptr<AsyncEvent> m_restored = std::make_shared<AsyncEvent>();
};

} // namespace murvel::test
