#pragma once

#include "platform/feed/FeedUpdater.h"

namespace murvel {

// Makes feed updaters that share one environment.
class FeedUpdateFramework final : public UpdateFramework {
public:
    explicit FeedUpdateFramework(FeedUpdater::Environment environment) : m_environment(std::move(environment)) {}

    std::unique_ptr<UpdaterController> makeController(const QUrl& feed, UpdaterDelegate& updaterDelegate,
                                                      UserDriverDelegate& userDriverDelegate) override
    {
        return std::make_unique<FeedUpdater>(m_environment, feed, updaterDelegate, userDriverDelegate);
    }

private:
    const FeedUpdater::Environment m_environment;
};

} // namespace murvel
