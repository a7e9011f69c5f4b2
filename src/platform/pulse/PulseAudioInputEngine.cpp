#include "platform/pulse/PulseAudioInputEngine.h"

#include "common/MainThread.h"
#include "common/MurvelError.h"

#include <algorithm>

namespace murvel {

namespace {

constexpr std::uint32_t defaultFragmentFrames = 1024;

bool settled(int state, int ready, int failed, int terminated)
{
    return state == ready || state == failed || state == terminated;
}

} // namespace

PulseAudioInputEngine::PulseAudioInputEngine()
{
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop)
        return;
    if (pa_threaded_mainloop_start(m_mainloop) < 0) {
        pa_threaded_mainloop_free(m_mainloop);
        m_mainloop = nullptr;
        return;
    }
    const Deadline deadline = std::chrono::steady_clock::now() + serverWait;
    if (connect(deadline))
        readDefaultSourceFormat(deadline);
}

PulseAudioInputEngine::~PulseAudioInputEngine()
{
    if (!m_mainloop)
        return;
    stop();
    pa_threaded_mainloop_lock(m_mainloop);
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    pa_threaded_mainloop_unlock(m_mainloop);
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

std::unique_ptr<AudioInputEngine> PulseAudioInputEngine::create()
{
    return std::make_unique<PulseAudioInputEngine>();
}

bool PulseAudioInputEngine::connect(Deadline deadline)
{
    pa_threaded_mainloop_lock(m_mainloop);
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "Murvel");
    bool requested = false;
    if (m_context) {
        pa_context_set_state_callback(m_context, onContextState, this);
        requested = pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }
    pa_threaded_mainloop_unlock(m_mainloop);
    if (!requested)
        return false;
    waitFor(deadline, [this] {
        return settled(m_contextState, PA_CONTEXT_READY, PA_CONTEXT_FAILED, PA_CONTEXT_TERMINATED);
    });
    std::lock_guard lock(m_mutex);
    return m_contextState == PA_CONTEXT_READY;
}

void PulseAudioInputEngine::readDefaultSourceFormat(Deadline deadline)
{
    const bool answered = query(deadline, [this] {
        return pa_context_get_server_info(
            m_context,
            [](pa_context*, const pa_server_info* info, void* self) {
                auto* engine = static_cast<PulseAudioInputEngine*>(self);
                {
                    std::lock_guard lock(engine->m_mutex);
                    if (info && info->default_source_name)
                        engine->m_defaultSource = info->default_source_name;
                    engine->m_queryDone = true;
                }
                engine->m_changed.notify_all();
            },
            this);
    });
    if (!answered || m_defaultSource.empty())
        return;
    query(deadline, [this] {
        return pa_context_get_source_info_by_name(
            m_context, m_defaultSource.c_str(),
            [](pa_context*, const pa_source_info* info, int last, void* self) {
                auto* engine = static_cast<PulseAudioInputEngine*>(self);
                {
                    std::lock_guard lock(engine->m_mutex);
                    if (info && pa_sample_spec_valid(&info->sample_spec)) {
                        engine->m_format = {double(info->sample_spec.rate), info->sample_spec.channels};
                        engine->m_channelMap = info->channel_map;
                    }
                    engine->m_queryDone = last != 0;
                }
                engine->m_changed.notify_all();
            },
            this);
    });
}

bool PulseAudioInputEngine::query(Deadline deadline, const std::function<pa_operation*()>& begin)
{
    {
        std::lock_guard lock(m_mutex);
        m_queryDone = false;
    }
    pa_threaded_mainloop_lock(m_mainloop);
    pa_operation* operation = begin();
    pa_threaded_mainloop_unlock(m_mainloop);
    if (!operation)
        return false;
    const bool answered = waitFor(deadline, [this] { return m_queryDone; });
    pa_threaded_mainloop_lock(m_mainloop);
    if (!answered)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    pa_threaded_mainloop_unlock(m_mainloop);
    return answered;
}

bool PulseAudioInputEngine::waitFor(Deadline deadline, const std::function<bool()>& done)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_until(lock, deadline, done);
}

void PulseAudioInputEngine::installTap(std::uint32_t bufferFrames, Tap tap)
{
    if (!m_mainloop)
        return;
    pa_threaded_mainloop_lock(m_mainloop);
    m_tap = std::move(tap);
    m_tapFrames = std::max<std::uint32_t>(bufferFrames, 1);
    pa_threaded_mainloop_unlock(m_mainloop);
}

void PulseAudioInputEngine::removeTap()
{
    if (!m_mainloop)
        return;
    // Taken while no buffer is being delivered, so the tap is not running when this returns.
    pa_threaded_mainloop_lock(m_mainloop);
    m_tap = nullptr;
    pa_threaded_mainloop_unlock(m_mainloop);
}

void PulseAudioInputEngine::start()
{
    if (!m_context || m_format.channelCount == 0)
        throw unusableMicrophoneError();

    const pa_sample_spec sampleSpec{PA_SAMPLE_FLOAT32NE, std::uint32_t(m_format.sampleRate),
                              std::uint8_t(m_format.channelCount)};
    const std::uint32_t fragmentFrames = m_tapFrames ? m_tapFrames : defaultFragmentFrames;
    pa_buffer_attr attributes{};
    attributes.maxlength = std::uint32_t(-1);
    attributes.tlength = std::uint32_t(-1);
    attributes.prebuf = std::uint32_t(-1);
    attributes.minreq = std::uint32_t(-1);
    attributes.fragsize = std::uint32_t(fragmentFrames * pa_frame_size(&sampleSpec));

    pa_threaded_mainloop_lock(m_mainloop);
    m_stream = pa_stream_new(m_context, "Dictation", &sampleSpec, &m_channelMap);
    bool requested = false;
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, onStreamState, this);
        pa_stream_set_read_callback(m_stream, onStreamRead, this);
        // No device named: the server records its default source and moves the stream along with it.
        requested = pa_stream_connect_record(m_stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY) >= 0;
    }
    pa_threaded_mainloop_unlock(m_mainloop);

    if (requested)
        waitFor(std::chrono::steady_clock::now() + serverWait,
                [this] { return settled(m_streamState, PA_STREAM_READY, PA_STREAM_FAILED, PA_STREAM_TERMINATED); });
    bool ready = false;
    {
        std::lock_guard lock(m_mutex);
        ready = requested && m_streamState == PA_STREAM_READY;
    }
    if (!ready) {
        releaseStream();
        throw unusableMicrophoneError();
    }
}

void PulseAudioInputEngine::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    releaseStream();
}

void PulseAudioInputEngine::releaseStream()
{
    if (!m_mainloop)
        return;
    pa_threaded_mainloop_lock(m_mainloop);
    if (m_stream) {
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    pa_threaded_mainloop_unlock(m_mainloop);
}

void PulseAudioInputEngine::setConfigurationChangeHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_onChange = std::move(handler);
}

void PulseAudioInputEngine::announceChange()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        handler = m_onChange;
    }
    if (handler)
        postToMainThread(std::move(handler));
}

void PulseAudioInputEngine::deliver(const float* samples, std::size_t frames)
{
    if (!m_tap)
        return;
    const std::size_t channels = m_format.channelCount;
    for (std::size_t first = 0; first < frames; first += m_tapFrames) {
        const auto count = std::uint32_t(std::min<std::size_t>(m_tapFrames, frames - first));
        m_tap(AudioInputBuffer{samples + first * channels, count, m_format});
    }
}

void PulseAudioInputEngine::recordState(int& field, bool& wasReady, int state, bool ready, bool good)
{
    bool lost = false;
    {
        std::lock_guard lock(m_mutex);
        field = state;
        wasReady = wasReady || ready;
        lost = wasReady && !good;
    }
    m_changed.notify_all();
    if (lost)
        announceChange();
}

void PulseAudioInputEngine::onContextState(pa_context* context, void* self)
{
    auto* engine = static_cast<PulseAudioInputEngine*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    engine->recordState(engine->m_contextState, engine->m_contextWasReady, state, state == PA_CONTEXT_READY,
                        PA_CONTEXT_IS_GOOD(state));
}

void PulseAudioInputEngine::onStreamState(pa_stream* stream, void* self)
{
    auto* engine = static_cast<PulseAudioInputEngine*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    engine->recordState(engine->m_streamState, engine->m_streamWasReady, state, state == PA_STREAM_READY,
                        PA_STREAM_IS_GOOD(state));
}

void PulseAudioInputEngine::onStreamRead(pa_stream* stream, std::size_t, void* self)
{
    auto* engine = static_cast<PulseAudioInputEngine*>(self);
    const std::size_t frameBytes = sizeof(float) * engine->m_format.channelCount;
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        if (data) // no data behind a hole in the recording
            engine->deliver(static_cast<const float*>(data), bytes / frameBytes);
        pa_stream_drop(stream);
    }
}

} // namespace murvel
