#pragma once

#include "common/AsyncEvent.h"
#include "platform/Accessibility.h"

#include <QHash>
#include <deque>

namespace murvel::test {

struct FakeElement final : AccessibleObject {
    FakeElement(int id, qint64 processID, QString role, AXReply<QString> subrole = {ax::noValue, std::nullopt})
        : id(id), processID(processID), role(std::move(role)), subrole(std::move(subrole))
    {
    }
    bool isSameObject(const AccessibleObject& other) const override
    {
        auto* fake = dynamic_cast<const FakeElement*>(&other);
        return fake && fake->id == id;
    }

    int id;
    qint64 processID;
    QString role; // empty: the role cannot be read
    AXReply<QString> subrole;
    int focusStatus = ax::success; // answer to being focused
    AXReply<bool> editable{ax::success, true};
};

inline AXReply<AccessibleElement> focusOn(std::shared_ptr<FakeElement> element)
{
    return {ax::success, AccessibleElement(std::move(element))};
}
inline AXReply<AccessibleElement> focusFailure(int status)
{
    return {status, std::nullopt};
}

// Accessibility answers scripted by the test. Desktop-wide focus readings are taken from a queue; its last
// entry keeps answering once the others are used up.
class FakeAccessibility final : public Accessibility {
public:
    bool isTrusted() const override { return trusted; }

    QCoro::Task<AXReply<AccessibleElement>> focusedElement() override
    {
        ++focusQueries;
        if (gate)
            co_await gate->wait();
        if (focusSequence.empty())
            co_return focusFailure(ax::noValue);
        auto reply = focusSequence.front();
        if (focusSequence.size() > 1)
            focusSequence.pop_front();
        co_return reply;
    }
    QCoro::Task<AXReply<AccessibleElement>> focusedElementOfApplication(qint64 processID) override
    {
        co_return applicationFocus.value(processID, focusFailure(ax::noValue));
    }
    QCoro::Task<std::optional<qint64>> processOf(AccessibleElement element) override
    {
        co_return static_cast<const FakeElement&>(*element).processID;
    }
    QCoro::Task<AXReply<QString>> role(AccessibleElement element) override
    {
        const auto& fake = static_cast<const FakeElement&>(*element);
        if (fake.role.isEmpty())
            co_return AXReply<QString>{ax::noValue, std::nullopt};
        co_return AXReply<QString>{ax::success, fake.role};
    }
    QCoro::Task<AXReply<QString>> subrole(AccessibleElement element) override
    {
        co_return static_cast<const FakeElement&>(*element).subrole;
    }
    QCoro::Task<AXReply<bool>> isEditable(AccessibleElement element) override
    {
        co_return static_cast<const FakeElement&>(*element).editable;
    }
    QCoro::Task<int> setFocused(AccessibleElement element) override
    {
        const auto& fake = static_cast<const FakeElement&>(*element);
        focusRequests.push_back(fake.id);
        co_return fake.focusStatus;
    }
    QCoro::Task<> raiseApplication(qint64 processID) override
    {
        raised.push_back(processID);
        co_return;
    }

    bool trusted = true;
    std::deque<AXReply<AccessibleElement>> focusSequence;
    QHash<qint64, AXReply<AccessibleElement>> applicationFocus;
    std::shared_ptr<AsyncEvent> gate; // when set, focus readings wait for it
    int focusQueries = 0;
    std::vector<int> focusRequests;
    std::vector<qint64> raised;
};

} // namespace murvel::test
