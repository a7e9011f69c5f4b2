#include "fakes/FakeSpeechRuntime.h"

#include <QCoreApplication>
#include <QThread>

namespace murvel::test {

void Gate::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
}

void Gate::open()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = false;
    }
    m_opened.notify_all();
}

void Gate::pass()
{
    std::unique_lock lock(m_mutex);
    ++m_arrivals;
    m_opened.wait(lock, [this] { return !m_closed; });
}

int Gate::arrivals() const
{
    std::lock_guard lock(m_mutex);
    return m_arrivals;
}

struct FakeSpeechRuntime::State {
    mutable std::mutex mutex;
    Script script;
    std::optional<std::string> loadFailure;
    std::function<void(int)> onForward;
    int loads = 0;
    std::vector<std::string> directories;
    int liveModels = 0;
    int cacheClears = 0;
    std::size_t cacheLimit = 0;
    std::vector<Step> steps;
    std::vector<std::size_t> featureSampleCounts;
    int stepNumber = 0;
    std::string language;
    std::string context;
    std::atomic<bool> touchedGuiThread = false;
    Gate loadGate;
    Gate forwardGate;

    void noteThread()
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            touchedGuiThread = true;
    }
};

namespace {

constexpr std::size_t vocabularySize = 151'936;

struct FakeCache final : asr::DecoderCache {
    std::size_t position = 0;
};

class FakeModel final : public asr::SpeechModel {
public:
    explicit FakeModel(std::shared_ptr<FakeSpeechRuntime::State> state) : m_state(std::move(state))
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->liveModels;
    }
    ~FakeModel() override
    {
        m_state->noteThread();
        std::lock_guard lock(m_state->mutex);
        --m_state->liveModels;
    }

    bool hasTokenizer() const override
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->script.hasTokenizer;
    }

    asr::AudioFeatures audioFeatures(std::span<const float> samples) const override
    {
        m_state->noteThread();
        std::lock_guard lock(m_state->mutex);
        m_state->featureSampleCounts.push_back(samples.size());
        asr::AudioFeatures features;
        features.audioTokenCount = int(samples.size()) / m_state->script.samplesPerAudioToken;
        return features;
    }

    std::vector<int32_t> promptTokenIds(int audioTokenCount, std::string_view context,
                                        std::string_view language) const override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->context = std::string(context);
        m_state->language = std::string(language);
        return std::vector<int32_t>(std::size_t(audioTokenCount) + 5, 7);
    }

    std::unique_ptr<asr::DecoderCache> newCache() const override { return std::make_unique<FakeCache>(); }

    std::vector<float> forward(std::span<const int32_t> tokenIds, const asr::AudioFeatures* audio,
                               asr::DecoderCache& cache) override
    {
        m_state->noteThread();
        std::function<void(int)> hook;
        int number = 0;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->steps.push_back({tokenIds.size(), audio != nullptr});
            number = ++m_state->stepNumber;
            hook = m_state->onForward;
        }
        if (hook)
            hook(number);
        m_state->forwardGate.pass();
        auto& position = static_cast<FakeCache&>(cache).position;
        if (!audio)
            ++position;
        std::lock_guard lock(m_state->mutex);
        const auto& tokens = m_state->script.tokens;
        const int32_t next = position < tokens.size() ? tokens[position] : FakeSpeechRuntime::endToken;
        std::vector<float> logits(vocabularySize, 0.0f);
        logits[std::size_t(next)] = 1.0f;
        return logits;
    }

    std::string decodeTokens(std::span<const int32_t> ids) const override
    {
        std::lock_guard lock(m_state->mutex);
        std::string text;
        for (int32_t id : ids) {
            auto word = m_state->script.words.find(id);
            text += word != m_state->script.words.end() ? word->second : std::to_string(id) + " ";
        }
        return text;
    }

private:
    std::shared_ptr<FakeSpeechRuntime::State> m_state;
};

} // namespace

FakeSpeechRuntime::FakeSpeechRuntime() : m_state(std::make_shared<State>()) {}

Gate& FakeSpeechRuntime::loadGate()
{
    return m_state->loadGate;
}

Gate& FakeSpeechRuntime::forwardGate()
{
    return m_state->forwardGate;
}

void FakeSpeechRuntime::setScript(Script script)
{
    std::lock_guard lock(m_state->mutex);
    m_state->script = std::move(script);
}

void FakeSpeechRuntime::failLoadsWith(std::optional<std::string> message)
{
    std::lock_guard lock(m_state->mutex);
    m_state->loadFailure = std::move(message);
}

void FakeSpeechRuntime::onForward(std::function<void(int)> hook)
{
    std::lock_guard lock(m_state->mutex);
    m_state->onForward = std::move(hook);
}

std::unique_ptr<asr::SpeechModel> FakeSpeechRuntime::load(const std::filesystem::path& directory, std::stop_token stop)
{
    m_state->noteThread();
    std::optional<std::string> failure;
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->loads;
        m_state->directories.push_back(directory.string());
        failure = m_state->loadFailure;
    }
    m_state->loadGate.pass();
    if (failure)
        throw asr::LoadError(*failure);
    if (stop.stop_requested())
        throw asr::LoadError("loading was stopped");
    return std::make_unique<FakeModel>(m_state);
}

void FakeSpeechRuntime::setCacheLimit(std::size_t bytes)
{
    m_state->noteThread();
    std::lock_guard lock(m_state->mutex);
    m_state->cacheLimit = bytes;
}

void FakeSpeechRuntime::clearCache()
{
    m_state->noteThread();
    std::lock_guard lock(m_state->mutex);
    ++m_state->cacheClears;
}

int FakeSpeechRuntime::loads() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->loads;
}

std::vector<std::string> FakeSpeechRuntime::loadedDirectories() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->directories;
}

int FakeSpeechRuntime::liveModels() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->liveModels;
}

int FakeSpeechRuntime::cacheClears() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cacheClears;
}

std::size_t FakeSpeechRuntime::cacheLimit() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->cacheLimit;
}

std::vector<FakeSpeechRuntime::Step> FakeSpeechRuntime::steps() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->steps;
}

void FakeSpeechRuntime::clearSteps()
{
    std::lock_guard lock(m_state->mutex);
    m_state->steps.clear();
    m_state->featureSampleCounts.clear();
    m_state->stepNumber = 0;
}

std::vector<std::size_t> FakeSpeechRuntime::featureSampleCounts() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->featureSampleCounts;
}

std::string FakeSpeechRuntime::lastLanguage() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->language;
}

std::string FakeSpeechRuntime::lastContext() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->context;
}

bool FakeSpeechRuntime::touchedGuiThread() const
{
    return m_state->touchedGuiThread;
}

} // namespace murvel::test
