#pragma once

#include "asr/ScratchMemory.h"
#include "asr/SpeechModelRuntime.h"
#include "asr/ThreadPool.h"

#include <memory>
#include <thread>

namespace murvel::asr {

// Runs Qwen3-ASR voice packs on the CPU, all models sharing one set of worker threads.
class QwenAsrRuntime : public SpeechModelRuntime {
public:
    explicit QwenAsrRuntime(unsigned threads = std::thread::hardware_concurrency());

    std::unique_ptr<SpeechModel> load(const std::filesystem::path& directory, std::stop_token stop) override;
    void setCacheLimit(std::size_t bytes) override;
    void clearCache() override;

    std::size_t cachedBytes() const { return scratch_->cachedBytes(); }

private:
    std::shared_ptr<ThreadPool> pool_;
    std::shared_ptr<ScratchMemory> scratch_;
};

} // namespace murvel::asr
