#pragma once

#include "common/AppAnalytics.h"
#include "dictation/AudioCapture.h"
#include "dictation/Dictation.h"
#include "dictation/SpeechSegmenter.h"
#include "fakes/FakeAudioInput.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeInputService.h"
#include "fakes/FakeInsertionService.h"
#include "fakes/FakePasteboard.h"
#include "fakes/FakeUtteranceTranscriber.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/MemorySettings.h"
#include "shortcuts/HotKeys.h"
#include "support/EventLoop.h"
#include "support/FakeAnalytics.h"

#include <algorithm>
#include <string>
#include <vector>

namespace murvel::test {

inline constexpr quint32 escapeKey = 53;

class FakeOverlay final : public OverlayPresenter {
public:
    explicit FakeOverlay(bool& visible) : m_visible(visible) {}
    void show() override { m_visible = true; }
    void hide() override { m_visible = false; }

private:
    bool& m_visible;
};

// One dictation over fakes: a 16 kHz microphone, a transcriber that answers `spokenText` for every
// utterance, a text field of "Editor" as the destination and statistics switched on.
struct DictationRig {
    DictationRig()
    {
        audioInput.format = {16000, 1};
        analytics.start();
        transcriber.answerInstantly([this](const std::vector<float>&) { return spokenText; });
        insertion.target = InsertionTarget{42, QStringLiteral("Editor"), nullptr, false, {}};
        dictation.makeOverlay = [this](Dictation&) {
            ++overlaysMade;
            return std::make_unique<FakeOverlay>(overlayVisible);
        };
        dictation.onStarted = [this] { events.push_back("started"); };
        dictation.onEnded = [this] { events.push_back("ended"); };
        dictation.onResult = [this](const QString& text) { results.push_back(text); };
    }
    // Lets every task of the session and the overlay end before the fakes go.
    ~DictationRig()
    {
        dictation.teardown();
        settle();
        clock.advance(std::chrono::seconds(10)); // the hiding scheduled by the session's end
        settle();
    }

    void start()
    {
        dictation.start();
        settle();
    }
    // Half a second of speech, fed as a live microphone would.
    void speak(float value = 0.1f)
    {
        for (int i = 0; i < 25; ++i) {
            audioInput.push(std::vector<float>(SpeechSegmenter::frameLength, value));
            settle();
        }
    }
    void silence() { speak(0.0f); }
    void pressEscape() { input.strokeHotKey({escapeKey, 0}, false, ++keyTime); }
    void dictate()
    {
        start();
        speak();
        dictation.finish();
        settle();
    }

    // The properties of the last event called `name`, or nothing.
    std::optional<QVariantMap> lastEvent(const QString& name) const
    {
        for (auto it = statistics.client->sent.rbegin(); it != statistics.client->sent.rend(); ++it)
            if (it->name == name)
                return it->properties;
        return std::nullopt;
    }
    int eventCount(const QString& name) const
    {
        return int(std::count_if(statistics.client->sent.begin(), statistics.client->sent.end(),
                                 [&](const AnalyticsEvent& event) { return event.name == name; }));
    }
    QString clipboardText() const
    {
        const auto items = pasteboard.items();
        return items.isEmpty() ? QString()
                               : QString::fromUtf8(items.first().data(PasteboardItem::stringType).value_or(QByteArray()));
    }

    QString spokenText = QStringLiteral("hello world");
    FakeClock clock;
    FakeInputService input;
    HotKeys hotKeys{input};
    FakeAudioInput audioInput;
    AudioCapture capture{audioInput.factory()};
    FakeUtteranceTranscriber transcriber;
    FakeInsertionService insertion;
    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    MemorySettings settings;
    FakeAnalytics statistics{settings};
    AppAnalytics& analytics = statistics.analytics;
    Dictation dictation{{transcriber, hotKeys, capture, insertion, pasteboard, workspace, analytics, clock}};

    bool overlayVisible = false;
    int overlaysMade = 0;
    std::vector<std::string> events;
    std::vector<QString> results;
    double keyTime = 0;
};

// Brings a fresh rig's dictation into `phase`.
void enterPhase(DictationRig& rig, Dictation::Phase phase);

} // namespace murvel::test
