#pragma once

#include "common/AppAnalytics.h"
#include "fakes/FakeAnalyticsClient.h"

#include <memory>

namespace murvel::test {

// The application's statistics as a build with a token and host has them, over fake clients;
// `client` is the last client made (null until statistics start).
struct FakeAnalytics {
    explicit FakeAnalytics(Settings& settings)
        : analytics(settings, QStringLiteral("phc_abcdefghijk"), QStringLiteral("https://eu.i.posthog.com"),
                    [this](AnalyticsClient::Configuration configuration) {
                        auto made = std::make_unique<FakeAnalyticsClient>(std::move(configuration));
                        client = made.get();
                        return made;
                    })
    {
    }

    FakeAnalyticsClient* client = nullptr;
    AppAnalytics analytics;
};

} // namespace murvel::test
