#include "voicepack/ModelPackStore.h"

#include "common/Log.h"

namespace murvel {

ModelPackStore::ModelPackStore(VoicePackSize size) : m_store(size.model()) {}

PackStoreFactory ModelPackStore::factory()
{
    return [](VoicePackSize size) { return std::make_unique<ModelPackStore>(size); };
}

QCoro::Task<bool> ModelPackStore::isInstalled()
{
    // A folder that cannot even be looked at holds no usable pack.
    try {
        co_return co_await m_store.isInstalled();
    } catch (const std::exception& error) {
        qCWarning(lcVoicePack, "voice pack folder could not be checked: %s", error.what());
    }
    co_return false;
}

QCoro::Task<QString> ModelPackStore::download(Progress progress, std::stop_token stop)
{
    co_return co_await m_store.download(std::move(progress), std::move(stop));
}

QCoro::Task<> ModelPackStore::remove()
{
    co_await m_store.remove();
}

} // namespace murvel
