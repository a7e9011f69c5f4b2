#pragma once

#include "platform/AnalyticsClient.h"

#include <vector>

namespace murvel::test {

// An analytics client that sends nothing: it runs the outgoing-event hook like a real client
// and keeps what would have left.
class FakeAnalyticsClient final : public AnalyticsClient {
public:
    explicit FakeAnalyticsClient(Configuration configuration, bool optedOut = false,
                                 QString distinctId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"))
        : configuration(std::move(configuration)), optedOut(optedOut), distinctId(std::move(distinctId))
    {
    }

    bool isOptedOut() const override { return optedOut; }
    void capture(const QString& event, const QVariantMap& properties) override
    {
        std::optional<AnalyticsEvent> outgoing = AnalyticsEvent{event, distinctId, properties};
        if (configuration.beforeSend)
            outgoing = configuration.beforeSend(std::move(*outgoing));
        if (outgoing)
            sent.push_back(std::move(*outgoing));
    }
    void flush() override { ++flushes; }

    const Configuration configuration;
    const bool optedOut;
    const QString distinctId;
    std::vector<AnalyticsEvent> sent;
    int flushes = 0;
};

} // namespace murvel::test
