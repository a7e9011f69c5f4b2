#pragma once

#include "platform/ApplicationWindows.h"

#include <vector>

namespace murvel::test {

// Windows set up by the test; records every policy change and activation, and lets the test deliver
// the window notifications.
class FakeApplicationWindows final : public ApplicationWindows {
public:
    std::vector<AppWindow> windows() const override { return list; }
    ActivationPolicy activationPolicy() const override { return policy; }
    void setActivationPolicy(ActivationPolicy newPolicy) override
    {
        policy = newPolicy;
        policyChanges.push_back(newPolicy);
    }
    void activate() override { ++activations; }
    void subscribe(WindowHandler becameKey, WindowHandler willClose) override
    {
        m_becameKey = std::move(becameKey);
        m_willClose = std::move(willClose);
    }

    void becomeKey(const AppWindow& window) const
    {
        if (m_becameKey)
            m_becameKey(window);
    }
    void close(const AppWindow& window) const
    {
        if (m_willClose)
            m_willClose(window);
    }

    std::vector<AppWindow> list;
    ActivationPolicy policy = ActivationPolicy::accessory;
    std::vector<ActivationPolicy> policyChanges;
    int activations = 0;

private:
    WindowHandler m_becameKey;
    WindowHandler m_willClose;
};

} // namespace murvel::test
