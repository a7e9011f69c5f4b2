#pragma once

#include "voicepack/ModelStore.h"
#include "voicepack/PackStore.h"

namespace murvel {

// The pack of one size in its catalogue model's own folder, downloaded from the catalogue's sources.
class ModelPackStore final : public PackStore {
public:
    explicit ModelPackStore(VoicePackSize size);

    // Makes the store of each size as the application uses it.
    static PackStoreFactory factory();

    QCoro::Task<bool> isInstalled() override;
    QCoro::Task<QString> download(Progress progress, std::stop_token stop) override;
    QCoro::Task<> remove() override;

private:
    ModelStore m_store;
};

} // namespace murvel
