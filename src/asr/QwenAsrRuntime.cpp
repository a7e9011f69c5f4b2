#include "asr/QwenAsrRuntime.h"

#include "asr/QwenAsrModel.h"

namespace murvel::asr {

QwenAsrRuntime::QwenAsrRuntime(unsigned threads)
    : pool_(std::make_shared<ThreadPool>(threads)), scratch_(std::make_shared<ScratchMemory>())
{
}

std::unique_ptr<SpeechModel> QwenAsrRuntime::load(const std::filesystem::path& directory, std::stop_token stop)
{
    if (stop.stop_requested())
        throw LoadError("loading was stopped");
    return std::make_unique<QwenAsrModel>(directory, pool_, scratch_, stop);
}

void QwenAsrRuntime::setCacheLimit(std::size_t bytes)
{
    scratch_->setLimit(bytes);
}

void QwenAsrRuntime::clearCache()
{
    scratch_->clear();
}

} // namespace murvel::asr
