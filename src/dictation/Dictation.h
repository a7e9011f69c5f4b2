#pragma once

#include "common/DictationResult.h"
#include "common/TaskHandle.h"
#include "dictation/AudioSink.h"
#include "dictation/DictationUpdate.h"
#include "dictation/InsertionTarget.h"
#include "dictation/MessageKind.h"
#include "dictation/OverlayPresenter.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <variant>

namespace murvel {

class AppAnalytics;
class AudioCapture;
class Clock;
class HotKeys;
class Pasteboard;
class InsertionService;
class UtteranceTranscriber;
class Workspace;

// One dictation at a time: records, transcribes while recording, then inserts or keeps the words and
// tells the user how it went. The observable model of the overlay, the menu and the home pane.
// GUI thread only.
class Dictation : public QObject {
    Q_OBJECT
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool heardSpeech READ heardSpeech NOTIFY heardSpeechChanged)
    Q_PROPERTY(QString liveTranscript READ liveTranscript NOTIFY liveTranscriptChanged)
    Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
    Q_PROPERTY(float level READ level NOTIFY levelChanged)
    Q_PROPERTY(bool isFindingDestination READ isFindingDestination NOTIFY isFindingDestinationChanged)
    Q_PROPERTY(bool waitingForKeys READ waitingForKeys NOTIFY waitingForKeysChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(murvel::MessageKind messageKind READ messageKind NOTIFY messageKindChanged)
    Q_PROPERTY(QString destinationLabel READ destinationLabel NOTIFY destinationLabelChanged)

public:
    enum class Phase { idle, recording, finishing, cancelling, inserting };
    Q_ENUM(Phase)

    enum class Discard {
        cancelled,  // Escape, the menu, quitting
        accidental, // the trigger press was judged accidental
    };

    struct Destination {
        QString name; // the application that will receive the words
        bool operator==(const Destination&) const = default;
    };

    struct Services {
        UtteranceTranscriber& transcriber;
        HotKeys& hotKeys;
        AudioCapture& capture;
        InsertionService& insertion;
        Pasteboard& pasteboard;
        Workspace& workspace;
        AppAnalytics& analytics;
        Clock& clock;
    };

    static constexpr std::chrono::milliseconds shortHideDelay{2500};
    static constexpr std::chrono::milliseconds longHideDelay{5000};

    explicit Dictation(Services services, QObject* parent = nullptr);
    ~Dictation() override;

    static QString rawValue(Phase phase);
    static std::optional<Phase> phaseFromRawValue(const QString& raw);

    Phase phase() const { return m_phase; }
    bool heardSpeech() const { return m_heardSpeech; }
    QString liveTranscript() const { return m_liveTranscript; }
    double elapsed() const { return m_elapsed; }
    float level() const { return m_level; }
    std::optional<Destination> destination() const { return m_destination; }
    bool isFindingDestination() const { return m_isFindingDestination; }
    bool waitingForKeys() const { return m_waitingForKeys; }
    QString message() const { return m_message; }
    MessageKind messageKind() const { return m_messageKind; }

    // Where the words will go, for the overlay and the home pane.
    QString destinationLabel() const;
    // Recording, finishing, inserting, or the user's clipboard still waiting to be put back.
    bool isBusy() const;
    // Asks the isModelLoading callback; the overlay picks its title from it.
    bool modelIsLoading() const { return isModelLoading(); }

    // Callbacks the application model sets once after creation.
    std::function<std::optional<QString>()> startBlocker = [] { return std::nullopt; };
    std::function<void()> onStarted = [] {};
    std::function<void()> onEnded = [] {};
    std::function<void(const QString&)> onResult = [](const QString&) {};
    std::function<bool()> isModelLoading = [] { return false; };
    // Creates the overlay the first time it is needed; without one nothing is drawn.
    std::function<std::unique_ptr<OverlayPresenter>(Dictation&)> makeOverlay;

    void toggle();
    void start();
    void finish();
    void cancel(Discard reason);
    // The capture gave up by itself after device changes.
    void microphoneChanged();
    void showIfIdle(const QString& text, MessageKind kind);
    // For quitting: stops recording and every task, and takes the overlay down.
    void teardown();
    // For a quit that waits for this dictation: from now on start() does nothing and shows nothing.
    void refuseNewSessions() { m_refusesNewSessions = true; }

    // Until the running session (if any) has ended and the user's clipboard is back.
    QCoro::Task<> waitUntilIdle();
    // For quitting: cancels a recording as the user would, stops an insertion's waits, and waits until idle,
    // but never longer than `quitWaitLimit`: a peer that does not answer must not keep the application open.
    QCoro::Task<> cancelAndWait();
    static constexpr std::chrono::milliseconds quitWaitLimit{2000};

    OverlayPresenter* overlay() const { return m_overlay.get(); }

signals:
    void phaseChanged();
    void heardSpeechChanged();
    void liveTranscriptChanged();
    void elapsedChanged();
    void levelChanged();
    void destinationChanged();
    void isFindingDestinationChanged();
    void waitingForKeysChanged();
    void messageChanged();
    void messageKindChanged();
    void destinationLabelChanged();

private:
    enum class Interruption { microphoneChanged, stoppedUnexpectedly };

    struct Session {
        std::chrono::nanoseconds startedAt{};
        bool startedPrivate = false;
        std::optional<InsertionTarget> target;
        std::optional<Discard> discard;
        std::optional<Interruption> interruption;
        std::optional<std::chrono::nanoseconds> recordingEndedAt;
        std::stop_source stop; // ends the session task
    };

    struct Pasted {
        QUuid id;
        bool alsoCopied = false;
    };
    enum class KeptReason { interrupted, noDestination, destinationLost };
    struct Kept {
        KeptReason reason;
        std::optional<Interruption> interruption; // with interrupted
        QString text;
    };
    struct NotInserted {
        std::exception_ptr error;
        QString text;
    };
    struct Discarded {
        Discard reason;
    };
    struct Failed {
        std::exception_ptr error;
    };
    struct NothingHeard {};
    struct NotRecognized {};
    using Outcome = std::variant<Pasted, Kept, NotInserted, Discarded, Failed, NothingHeard, NotRecognized>;

    struct Message {
        QString text;
        MessageKind kind;
    };
    struct FallbackNote {
        QString note;
        bool copied = false;
    };

    void startSessionTask(std::shared_ptr<SampleStream> samples, QCoro::Task<std::optional<InsertionTarget>> lookup,
                          std::stop_source lookupStop);
    static QCoro::Task<> run(QPointer<Dictation> self, std::shared_ptr<SampleStream> samples,
                             QCoro::Task<std::optional<InsertionTarget>> lookup, std::stop_source lookupStop,
                             std::stop_token stop);
    static QCoro::Task<> resolveTarget(QPointer<Dictation> self, QCoro::Task<std::optional<InsertionTarget>> lookup);
    QCoro::Task<Outcome> decide(QString text, std::stop_token stop);
    QCoro::Task<Outcome> insert(QString text, InsertionTarget target, std::stop_token stop);
    void concludeFailure(const std::exception_ptr& error);
    void conclude(const Outcome& outcome, std::optional<int> characterCount);
    Message messageFor(const Outcome& outcome);
    QString notInsertedNote(const NotInserted& failure);
    FallbackNote copyFallback(const QString& text, bool forbidCopy);
    // How the destination pastes; Ctrl+V when there is none.
    PasteKeys targetPasteKeys() const;
    void reportRestoreFailure(const QUuid& pasteID, const QString& message);
    void recordFinished(const Outcome& outcome, std::optional<int> characterCount);
    static DictationResult resultOf(const Outcome& outcome);

    void transition(Phase phase);
    void show(const QString& text, MessageKind kind);
    void showOverlay();
    void hideOverlay();
    void scheduleHide();
    void applyUpdate(const DictationUpdate& update);

    void setPhase(Phase value);
    void setHeardSpeech(bool value);
    void setLiveTranscript(const QString& value);
    void setElapsed(double value);
    void setLevel(float value);
    void setDestination(const std::optional<Destination>& value);
    void setIsFindingDestination(bool value);
    void setWaitingForKeys(bool value);
    void setMessage(const QString& value);
    void setMessageKind(MessageKind value);

    Services m_services;

    Phase m_phase = Phase::idle;
    bool m_heardSpeech = false;
    QString m_liveTranscript;
    double m_elapsed = 0;
    float m_level = 0;
    std::optional<Destination> m_destination;
    bool m_isFindingDestination = false;
    bool m_waitingForKeys = false;
    QString m_message;
    MessageKind m_messageKind = MessageKind::info;

    std::optional<Session> m_session;
    TaskHandle m_sessionTask;
    TaskHandle m_hideTask;
    std::unique_ptr<OverlayPresenter> m_overlay;
    std::optional<QUuid> m_completedInsertionID;
    bool m_refusesNewSessions = false;
};

} // namespace murvel
