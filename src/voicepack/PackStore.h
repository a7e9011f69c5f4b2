#pragma once

#include "voicepack/ModelDownloadProgress.h"
#include "voicepack/VoicePackSize.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <stop_token>

namespace murvel {

// What the voice pack asks of the pack of one size on disk: ModelStore in the application, a
// scripted store in tests. One is made per operation and kept until that operation has ended.
class PackStore {
public:
    // May be called on any thread; must be quick.
    using Progress = std::function<void(const ModelDownloadProgress&)>;

    virtual ~PackStore() = default;

    virtual QCoro::Task<bool> isInstalled() = 0;
    // Answers the pack directory. Throws Cancelled once `stop` is requested, or the failure.
    virtual QCoro::Task<QString> download(Progress progress, std::stop_token stop) = 0;
    virtual QCoro::Task<> remove() = 0;
};

using PackStoreFactory = std::function<std::unique_ptr<PackStore>(VoicePackSize)>;

} // namespace murvel
