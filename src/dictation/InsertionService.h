#pragma once

#include "dictation/InsertionTarget.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>
#include <stop_token>

namespace murvel {

// What a dictation needs of text insertion: finding where the words go, delivering them there,
// and the pending restoration of the user's clipboard.
class InsertionService {
public:
    virtual ~InsertionService() = default;

    // Starts looking at once; never throws, a stopped search answers no target.
    virtual QCoro::Task<std::optional<InsertionTarget>> captureTarget(std::stop_token stop) = 0;
    // Answers whether the words also stay on the clipboard. Throws InsertionError,
    // ClipboardSnapshot::Failure, or Cancelled when stopped during a wait.
    virtual QCoro::Task<bool> insert(QString text, InsertionTarget target, std::function<void(QString)> onRestoreFailure,
                                     std::function<void(bool)> setWaitingForKeys, std::stop_token stop) = 0;
    // A restoration of the user's clipboard is still pending.
    virtual bool isRestoring() const = 0;
    virtual QCoro::Task<> waitForRestoration() = 0;
};

} // namespace murvel
