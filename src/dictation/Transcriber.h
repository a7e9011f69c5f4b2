#pragma once

#include "asr/SpeechModelRuntime.h"
#include "common/AsyncEvent.h"
#include "common/SerialExecutor.h"
#include "dictation/UtteranceTranscriber.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

namespace murvel {

// The one speech-to-text engine. Its bookkeeping lives on the GUI thread; the runtime's loads,
// every decode and every release run one at a time on its own executor, so none of them blocks
// the GUI thread and a release waits for the decode in progress. It lives as long as the
// application: destroy it only when none of its calls is in flight.
class Transcriber final : public UtteranceTranscriber {
public:
    explicit Transcriber(std::shared_ptr<asr::SpeechModelRuntime> runtime);

    static inline const std::set<int32_t> stopTokens = {151645, 151643};
    static constexpr std::size_t cacheLimit = 268'435'456;

    // True while a model is in memory.
    bool isLoaded() const { return m_model != nullptr; }

    // Returns once the model of `directory` is in memory; callers asking for the directory being
    // loaded share that load. Throws the runtime's error, or Cancelled when the load was
    // superseded or `stop` was requested.
    QCoro::Task<> load(std::filesystem::path directory, std::stop_token stop = {});

    // Cancels a load in progress, drops the model and forgets its directory.
    void unload();

    // Drops the model but keeps its directory for a lazy reload; does nothing while loading.
    void releaseIfIdle();

    QCoro::Task<QString> transcribe(std::vector<float> samples, int maxTokens, bool scaleWithDuration,
                                    std::stop_token stop) override;

private:
    // Greedy decoding; runs on the executor. Throws MurvelError without a tokenizer, Cancelled on stop.
    static QString decode(asr::SpeechModel& model, const std::vector<float>& samples, int maxTokens,
                          bool scaleWithDuration, std::stop_token stop);
    // One token's decode right after a load, so the first dictation does not pay for first use.
    static void warmUp(asr::SpeechModel& model, std::stop_token stop);

    // The load in progress and everyone waiting for it.
    struct PendingLoad {
        std::filesystem::path directory;
        std::stop_source stop;
        AsyncEvent finished;
        std::exception_ptr error;
    };

    void finishLoading(std::exception_ptr error);
    // Hands the model to the executor to be destroyed there, then empties the scratch memory.
    void dropModel();

    std::shared_ptr<asr::SpeechModelRuntime> m_runtime;
    std::shared_ptr<asr::SpeechModel> m_model;
    std::shared_ptr<PendingLoad> m_loading;
    std::uint64_t m_generation = 0;
    std::optional<std::filesystem::path> m_directory;
    SerialExecutor m_executor; // last: joined first, while the state above still exists
};

} // namespace murvel
