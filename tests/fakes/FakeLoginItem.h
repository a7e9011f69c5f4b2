#pragma once

#include "common/MurvelError.h"
#include "platform/LoginItem.h"

#include <string>
#include <vector>

namespace murvel::test {

// A login item whose status the test sets, and which records every call. `failsChanges` makes
// registering and unregistering throw without changing anything.
class FakeLoginItem final : public LoginItem {
public:
    Status status() const override { return current; }
    void registerItem() override { change("register", Status::enabled); }
    void unregisterItem() override { change("unregister", Status::notRegistered); }
    void openSettings() override { calls.push_back("open settings"); }
    QString folder() const override { return QStringLiteral("~/.config/autostart"); }

    Status current = Status::notRegistered;
    bool failsChanges = false;
    std::vector<std::string> calls;

private:
    void change(const char* call, Status after)
    {
        calls.push_back(call);
        if (failsChanges)
            throw MurvelError::message(QStringLiteral("refused"));
        current = after;
    }
};

} // namespace murvel::test
