#pragma once

#include "platform/UpdateFramework.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <stop_token>

namespace murvel {

// The feed updater's windows: the offer of a release and the outcome of a check the user asked for.
class UpdatePrompt {
public:
    enum class Choice { install, later };

    virtual ~UpdatePrompt() = default;

    // Resolves when the user has answered; a stop withdraws the offer and answers `later`.
    virtual QCoro::Task<Choice> offer(UpdateItem item, std::stop_token stop) = 0;
    // Shows a short message without waiting for it to be read.
    virtual void inform(const QString& text) = 0;
};

} // namespace murvel
