#pragma once

#include "asr/SpeechModelRuntime.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace murvel::test {

// Holds the thread that reaches it while closed; the test opens it from the GUI thread.
class Gate {
public:
    void close();
    void open();
    void pass();
    int arrivals() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_closed = false;
    int m_arrivals = 0;
};

// A speech runtime whose loads and decodes follow a script: deterministic, instant unless gated.
class FakeSpeechRuntime final : public asr::SpeechModelRuntime {
public:
    static constexpr int32_t endToken = 151645;

    struct Script {
        std::vector<int32_t> tokens;          // what every decode generates, then endToken
        std::map<int32_t, std::string> words; // a token's text; other tokens read "<id> "
        bool hasTokenizer = true;
        int samplesPerAudioToken = 640;
    };

    struct Step {
        std::size_t tokenCount;
        bool withAudio;
    };

    FakeSpeechRuntime();

    void setScript(Script script);
    // Loads started from now on throw LoadError with this text (nullopt: they succeed).
    void failLoadsWith(std::optional<std::string> message);
    // Runs on the decoding thread before each forward step, with the step's number from 1.
    void onForward(std::function<void(int)> hook);

    Gate& loadGate();    // every load passes it before finishing
    Gate& forwardGate(); // every forward step passes it

    int loads() const;
    std::vector<std::string> loadedDirectories() const;
    int liveModels() const;
    int cacheClears() const;
    std::size_t cacheLimit() const;
    std::vector<Step> steps() const; // every forward step since the last clearSteps
    std::vector<std::size_t> featureSampleCounts() const; // audio of every decode, likewise
    void clearSteps();
    std::string lastLanguage() const;
    std::string lastContext() const;
    bool touchedGuiThread() const;

    std::unique_ptr<asr::SpeechModel> load(const std::filesystem::path& directory, std::stop_token stop) override;
    void setCacheLimit(std::size_t bytes) override;
    void clearCache() override;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace murvel::test
