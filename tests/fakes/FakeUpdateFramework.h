#pragma once

#include "platform/UpdateFramework.h"

#include <vector>

namespace murvel::test {

// An updater the test drives: it records what it is asked and lets the test play the framework's
// side of a cycle through the delegates it was given.
class FakeUpdaterController final : public UpdaterController {
public:
    FakeUpdaterController(UpdaterDelegate& updaterDelegate, UserDriverDelegate& userDriverDelegate)
        : updater(updaterDelegate), userDriver(userDriverDelegate)
    {
    }

    void startUpdater() override { ++starts; }
    void checkForUpdates() override { ++checks; }
    bool canCheckForUpdates() const override { return m_canCheck; }
    bool automaticallyChecksForUpdates() const override { return m_automatic; }
    void setAutomaticallyChecksForUpdates(bool value) override
    {
        automaticSettings.push_back(value);
        setAutomatic(value);
    }

    // The framework's own changes of its two properties.
    void setCanCheck(bool value)
    {
        m_canCheck = value;
        emit canCheckForUpdatesChanged();
    }
    void setAutomatic(bool value)
    {
        m_automatic = value;
        emit automaticallyChecksForUpdatesChanged();
    }

    UpdaterDelegate& updater;
    UserDriverDelegate& userDriver;
    int starts = 0;
    int checks = 0;
    std::vector<bool> automaticSettings;

private:
    bool m_canCheck = true;
    bool m_automatic = true;
};

class FakeUpdateFramework final : public UpdateFramework {
public:
    std::unique_ptr<UpdaterController> makeController(const QUrl& feed, UpdaterDelegate& updaterDelegate,
                                                      UserDriverDelegate& userDriverDelegate) override
    {
        feeds.push_back(feed);
        auto made = std::make_unique<FakeUpdaterController>(updaterDelegate, userDriverDelegate);
        controller = made.get();
        return made;
    }

    std::vector<QUrl> feeds;
    // The last controller made; it lives as long as the updater that asked for it.
    FakeUpdaterController* controller = nullptr;
};

} // namespace murvel::test
