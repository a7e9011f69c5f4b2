#pragma once

#include "common/AsyncEvent.h"
#include "platform/PrivacyAccess.h"

#include <QStringList>
#include <memory>

namespace murvel::test {

// The desktop's grants as the test sets them. A microphone request waits until the test answers it;
// the Accessibility request grants trust when `requestGrantsTrust` says the user would.
class FakePrivacyAccess final : public PrivacyAccess {
public:
    MicrophoneStatus microphoneStatus() const override { return microphone; }
    QCoro::Task<> requestMicrophoneAccess() override
    {
        ++microphoneRequests;
        auto answer = std::make_shared<AsyncEvent>();
        m_answer = answer;
        co_await answer->wait();
    }
    bool isAccessibilityTrusted() const override { return trusted; }
    bool requestAccessibilityTrust() override
    {
        ++trustRequests;
        trusted = trusted || requestGrantsTrust;
        return trusted;
    }
    bool canPostEvents() const override { return postEvents; }
    void openPrivacySettings(const QString& pane) override { openedPanes.append(pane); }
    bool hasPrivacySettings(const QString&) const override { return hasSettings; }

    // The user answers the pending microphone request.
    void answerMicrophone(MicrophoneStatus status)
    {
        microphone = status;
        if (auto answer = m_answer.lock())
            answer->set();
    }

    MicrophoneStatus microphone = MicrophoneStatus::notDetermined;
    bool trusted = false;
    bool postEvents = false;
    bool requestGrantsTrust = false;
    bool hasSettings = true;

    int microphoneRequests = 0;
    int trustRequests = 0;
    QStringList openedPanes;

private:
    std::weak_ptr<AsyncEvent> m_answer;
};

} // namespace murvel::test
