#include "fakes/FakeAudioInput.h"

#include "common/MainThread.h"
#include "common/MurvelError.h"

#include <algorithm>

namespace murvel::test {

namespace {

class FakeAudioInputEngine final : public AudioInputEngine {
public:
    FakeAudioInputEngine(FakeAudioInput& input, std::shared_ptr<FakeAudioInput::Record> record,
                         std::optional<QString> startFailure)
        : m_input(input), m_record(std::move(record)), m_startFailure(std::move(startFailure))
    {
        m_input.calls.push_back("create");
    }
    ~FakeAudioInputEngine() override
    {
        m_record->destroyed = true;
        m_input.calls.push_back("destroy");
    }

    AudioFormat inputFormat() const override { return m_record->format; }
    void installTap(std::uint32_t bufferFrames, Tap tap) override
    {
        m_record->tap = std::move(tap);
        m_record->tapFrames = bufferFrames;
        m_input.calls.push_back("tap");
    }
    void removeTap() override
    {
        m_record->tap = nullptr;
        m_input.calls.push_back("untap");
    }
    void start() override
    {
        ++m_record->starts;
        m_input.calls.push_back("start");
        if (m_startFailure)
            throw MurvelError::message(*m_startFailure);
    }
    void stop() override
    {
        ++m_record->stops;
        m_input.calls.push_back("stop");
    }
    void setConfigurationChangeHandler(std::function<void()> handler) override
    {
        m_input.calls.push_back(handler ? "observe" : "unobserve");
        m_record->changeHandler = std::move(handler);
    }

private:
    FakeAudioInput& m_input;
    std::shared_ptr<FakeAudioInput::Record> m_record;
    std::optional<QString> m_startFailure;
};

} // namespace

AudioInputEngine::Factory FakeAudioInput::factory()
{
    return [this]() -> std::unique_ptr<AudioInputEngine> {
        auto record = std::make_shared<Record>();
        record->format = format;
        m_records.push_back(record);
        return std::make_unique<FakeAudioInputEngine>(*this, record, startFailure);
    };
}

void FakeAudioInput::push(const std::vector<float>& samples)
{
    Record& record = latest();
    const AudioFormat engineFormat = record.format;
    const std::size_t channels = engineFormat.channelCount;
    const std::size_t frames = samples.size() / channels;
    for (std::size_t first = 0; first < frames && record.tap; first += record.tapFrames) {
        const std::size_t count = std::min<std::size_t>(record.tapFrames, frames - first);
        record.tap(AudioInputBuffer{samples.data() + first * channels, std::uint32_t(count), engineFormat});
    }
}

void FakeAudioInput::announceChange(int index)
{
    if (auto handler = engine(index).changeHandler)
        postToMainThread(handler);
}

} // namespace murvel::test
