#pragma once

#include "platform/KeySender.h"

#include <functional>
#include <vector>

namespace murvel::test {

// Records every paste keystroke; the test decides whether posting is possible and accepted.
class FakeKeySender final : public KeySender {
public:
    bool canPostEvents() const override { return canPost; }
    PasteKeys pasteKeys(qint64) const override { return keys; }
    PasteResult postPaste(qint64 processID) override
    {
        pastes.push_back(processID);
        if (onPaste && result == PasteResult::sent)
            onPaste(processID);
        return result;
    }

    bool canPost = true;
    PasteKeys keys; // the keystroke every application pastes with
    PasteResult result = PasteResult::sent;
    std::function<void(qint64)> onPaste; // what the receiving application does with the keystroke
    std::vector<qint64> pastes;
};

} // namespace murvel::test
