#include "dictation/Transcriber.h"

#include "common/Cancelled.h"
#include "common/MurvelError.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace murvel {

namespace {

constexpr int warmUpSampleCount = 8'000;
constexpr int warmUpTokenBudget = 1;
constexpr std::size_t repetitionWindow = 24;
constexpr std::size_t repetitionDistinctLimit = 4;
constexpr char promptContext[] = "";
constexpr char promptLanguage[] = "Chinese";

MurvelError missingModel()
{
    return MurvelError::message(QCoreApplication::translate("Transcriber", "Please download the voice pack first."));
}

const std::vector<float>& warmUpInput()
{
    static const std::vector<float> input = [] {
        std::vector<float> samples(warmUpSampleCount);
        for (int i = 0; i < warmUpSampleCount; ++i)
            samples[std::size_t(i)] = std::sin(0.05f * float(i)) * 0.0001f;
        return samples;
    }();
    return input;
}

int32_t mostLikelyToken(const std::vector<float>& logits)
{
    return int32_t(std::max_element(logits.begin(), logits.end()) - logits.begin());
}

long long tokenBudget(std::size_t sampleCount, int maxTokens, bool scaleWithDuration)
{
    return scaleWithDuration ? (long long)sampleCount * 12 / 16'000 + 32 : maxTokens;
}

// A decoder stuck in a loop repeats a handful of ids.
bool endsInRepetition(const std::vector<int32_t>& ids)
{
    if (ids.size() < repetitionWindow)
        return false;
    const std::set<int32_t> distinct(ids.end() - repetitionWindow, ids.end());
    return distinct.size() < repetitionDistinctLimit;
}

QString cleanedText(const std::string& utf8)
{
    QString text = QString::fromStdString(utf8);
    text.remove(QChar::ReplacementCharacter);
    return text.trimmed();
}

} // namespace

Transcriber::Transcriber(std::shared_ptr<asr::SpeechModelRuntime> runtime) : m_runtime(std::move(runtime)) {}

void Transcriber::warmUp(asr::SpeechModel& model, std::stop_token stop)
{
    try {
        decode(model, warmUpInput(), warmUpTokenBudget, false, std::move(stop));
    } catch (...) {
        // A model that cannot warm up reports its fault on the first real transcription.
    }
}

QCoro::Task<> Transcriber::load(std::filesystem::path directory, std::stop_token stop)
{
    if (m_model && m_directory == directory)
        co_return;
    if (m_loading && m_loading->directory == directory) {
        const auto pending = m_loading;
        co_await pending->finished.wait();
        if (pending->error)
            std::rethrow_exception(pending->error);
        co_return;
    }

    unload();
    const auto token = ++m_generation;
    const auto pending = std::make_shared<PendingLoad>();
    pending->directory = directory;
    m_loading = pending;

    std::shared_ptr<asr::SpeechModel> loaded;
    try {
        loaded = co_await m_executor.run([runtime = m_runtime, directory, superseded = pending->stop.get_token()] {
            std::shared_ptr<asr::SpeechModel> model = runtime->load(directory, superseded);
            if (model && !superseded.stop_requested()) {
                runtime->setCacheLimit(cacheLimit);
                warmUp(*model, superseded);
            }
            return model;
        });
    } catch (...) {
        // A superseded load is a cancelled one, however it ended.
        if (m_generation != token)
            throw Cancelled{};
        finishLoading(std::current_exception());
        throw;
    }
    if (m_generation != token) {
        m_executor.post([stale = std::move(loaded)]() mutable { stale.reset(); });
        throw Cancelled{};
    }
    m_model = std::move(loaded);
    m_directory = directory;
    finishLoading(nullptr);
    throwIfCancelled(stop);
}

void Transcriber::finishLoading(std::exception_ptr error)
{
    const auto pending = std::exchange(m_loading, nullptr);
    pending->error = std::move(error);
    pending->finished.set();
}

void Transcriber::unload()
{
    ++m_generation;
    if (m_loading) {
        m_loading->stop.request_stop();
        finishLoading(std::make_exception_ptr(Cancelled{}));
    }
    dropModel();
    m_directory.reset();
}

void Transcriber::releaseIfIdle()
{
    if (m_loading)
        return;
    dropModel();
}

void Transcriber::dropModel()
{
    m_executor.post([runtime = m_runtime, model = std::move(m_model)]() mutable {
        model.reset();
        runtime->clearCache();
    });
    m_model = nullptr;
}

QCoro::Task<QString> Transcriber::transcribe(std::vector<float> samples, int maxTokens, bool scaleWithDuration,
                                             std::stop_token stop)
{
    if (!m_model) {
        const auto reload = m_loading ? std::optional(m_loading->directory) : m_directory;
        if (reload)
            co_await load(*reload, stop);
        if (!m_model)
            throw missingModel();
    }
    // The job lets go of the model itself, so a release queued meanwhile frees it on the executor.
    co_return co_await m_executor.run(
        [model = m_model, samples = std::move(samples), maxTokens, scaleWithDuration, stop]() mutable {
            const auto held = std::move(model);
            return decode(*held, samples, maxTokens, scaleWithDuration, stop);
        });
}

QString Transcriber::decode(asr::SpeechModel& model, const std::vector<float>& samples, int maxTokens,
                            bool scaleWithDuration, std::stop_token stop)
{
    if (!model.hasTokenizer())
        throw missingModel();
    throwIfCancelled(stop);
    const asr::AudioFeatures audio = model.audioFeatures(samples);
    if (audio.audioTokenCount < 1)
        return {};
    const auto prompt = model.promptTokenIds(audio.audioTokenCount, promptContext, promptLanguage);
    const auto cache = model.newCache();
    int32_t next = mostLikelyToken(model.forward(prompt, &audio, *cache));
    const long long budget = tokenBudget(samples.size(), maxTokens, scaleWithDuration);

    std::vector<int32_t> ids;
    for (;;) {
        throwIfCancelled(stop);
        if (stopTokens.contains(next))
            break;
        ids.push_back(next);
        if (endsInRepetition(ids)) {
            ids.resize(ids.size() - repetitionWindow);
            break;
        }
        if ((long long)ids.size() >= budget)
            break;
        const int32_t step[] = {next};
        next = mostLikelyToken(model.forward(step, nullptr, *cache));
    }
    return cleanedText(model.decodeTokens(ids));
}

} // namespace murvel
