#pragma once

#include "app/AppModel.h"
#include "common/AppAnalytics.h"
#include "dictation/SpeechSegmenter.h"
#include "fakes/FakeAudioInput.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDesktopEffects.h"
#include "fakes/FakeInputService.h"
#include "fakes/FakeInsertionService.h"
#include "fakes/FakePackStores.h"
#include "fakes/FakePasteboard.h"
#include "fakes/FakePrivacyAccess.h"
#include "fakes/FakeSpeechRuntime.h"
#include "fakes/FakeWorkspace.h"
#include "fakes/MemorySettings.h"
#include "support/EventLoop.h"
#include "support/FakeAnalytics.h"

#include <memory>

namespace murvel::test {

// The desktop under the application model, all fakes: both grants given, no voice pack installed,
// a microphone at 16 kHz, a text field of "Editor" to dictate into, and a speech runtime that hears
// "hello world" in every utterance.
struct AppFakes {
    AppFakes()
    {
        privacy.microphone = MicrophoneStatus::authorized;
        privacy.trusted = true;
        privacy.postEvents = true;
        settings.setValue(VoicePack::sizeKey, VoicePackSize(VoicePackSize::standard).rawValue());
        audioInput.format = {16000, 1};
        runtime->setScript({.tokens = {1, 2}, .words = {{1, "hello"}, {2, " world"}}});
        insertion.target = InsertionTarget{42, QStringLiteral("Editor"), nullptr, false, {}};
    }

    AppModel::Services services()
    {
        return {privacy,    stores.factory(), runtime,  input,     audioInput.factory(), insertion,
                pasteboard, workspace,        effects,  settings,  analytics,            clock};
    }

    // Half a second of speech into the microphone.
    void speak()
    {
        for (int i = 0; i < 25; ++i) {
            audioInput.push(std::vector<float>(SpeechSegmenter::frameLength, 0.1f));
            settle();
        }
    }
    // Speaks until the dictation shows words, for at most five seconds of speech.
    bool speakUntilHeard(const Dictation& dictation)
    {
        for (int i = 0; i < 10 && dictation.liveTranscript().isEmpty(); ++i) {
            speak();
            waitUntil([&] { return !dictation.liveTranscript().isEmpty(); }, std::chrono::milliseconds(200));
        }
        return !dictation.liveTranscript().isEmpty();
    }

    FakeClock clock;
    FakeInputService input;
    FakePrivacyAccess privacy;
    FakePackStores stores;
    std::shared_ptr<FakeSpeechRuntime> runtime = std::make_shared<FakeSpeechRuntime>();
    FakeAudioInput audioInput;
    FakeInsertionService insertion;
    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    FakeDesktopEffects effects;
    MemorySettings settings;
    FakeAnalytics statistics{settings};
    AppAnalytics& analytics = statistics.analytics;
};

} // namespace murvel::test
