#pragma once

#include "platform/feed/UpdatePrompt.h"

namespace murvel {

// The feed updater's windows as Qt message boxes: one offer at a time, never modal, so the
// application keeps working while the user decides.
class QtUpdatePrompt final : public UpdatePrompt {
public:
    explicit QtUpdatePrompt(QString runningDisplayVersion);

    QCoro::Task<Choice> offer(UpdateItem item, std::stop_token stop) override;
    void inform(const QString& text) override;

    // The offer's explanation under its title.
    static QString offerText(const UpdateItem& item, const QString& runningDisplayVersion);

private:
    const QString m_runningDisplayVersion;
};

} // namespace murvel
