#include "dictation/Dictation.h"

#include "common/AppAnalytics.h"
#include "common/AsyncEvent.h"
#include "common/Cancelled.h"
#include "common/CharacterCount.h"
#include "common/Clock.h"
#include "common/Log.h"
#include "common/MurvelError.h"
#include "dictation/AudioCapture.h"
#include "dictation/ClipboardSnapshot.h"
#include "dictation/CopyToClipboard.h"
#include "dictation/DictationPipeline.h"
#include "dictation/InsertionError.h"
#include "dictation/InsertionService.h"
#include "platform/Workspace.h"
#include "shortcuts/HotKeys.h"

#include <QPointer>
#include <array>

namespace murvel {

namespace {

template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// The text an error shows the user.
QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MurvelError& e) {
        return e.errorDescription();
    } catch (const InsertionError& e) {
        return e.errorDescription();
    } catch (const ClipboardSnapshot::Failure& e) {
        return e.errorDescription();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return {};
}

template <class E> const E* errorAs(const std::exception_ptr& error, std::optional<E>& storage)
{
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        storage = e;
        return &*storage;
    } catch (...) {
    }
    return nullptr;
}

bool isCancellation(const std::exception_ptr& error)
{
    std::optional<Cancelled> cancelled;
    return errorAs(error, cancelled) != nullptr;
}

} // namespace

Dictation::Dictation(Services services, QObject* parent) : QObject(parent), m_services(services)
{
    m_services.capture.onInterruption = [self = QPointer<Dictation>(this)] {
        if (self)
            self->microphoneChanged();
    };
}

Dictation::~Dictation()
{
    m_services.capture.onInterruption = nullptr;
    if (m_session)
        m_session->stop.request_stop();
}

QString Dictation::rawValue(Phase phase)
{
    static constexpr std::array<const char*, 5> names = {"idle", "recording", "finishing", "cancelling", "inserting"};
    return QString::fromLatin1(names[static_cast<size_t>(phase)]);
}

std::optional<Dictation::Phase> Dictation::phaseFromRawValue(const QString& raw)
{
    for (Phase phase : {Phase::idle, Phase::recording, Phase::finishing, Phase::cancelling, Phase::inserting})
        if (rawValue(phase) == raw)
            return phase;
    return std::nullopt;
}

QString Dictation::destinationLabel() const
{
    if (m_isFindingDestination)
        return tr("Finding where to type");
    if (m_destination)
        return tr("Insert into %1").arg(m_destination->name);
    return tr("Copied to the clipboard when you finish");
}

bool Dictation::isBusy() const
{
    return m_phase != Phase::idle || m_services.insertion.isRestoring();
}

// MARK: operations

void Dictation::toggle()
{
    if (m_phase == Phase::idle)
        start();
    else if (m_phase == Phase::recording)
        finish();
}

void Dictation::start()
{
    // A second session would take over the running one's capture and state.
    if (m_phase != Phase::idle || m_refusesNewSessions)
        return;
    if (std::optional<QString> blocker = startBlocker()) {
        showIfIdle(*blocker, MessageKind::problem);
        return;
    }
    const auto startedAt = m_services.clock.now();
    std::stop_source lookupStop;
    auto lookup = m_services.insertion.captureTarget(lookupStop.get_token());
    std::shared_ptr<SampleStream> samples;
    try {
        samples = m_services.capture.start();
    } catch (...) {
        lookupStop.request_stop();
        m_services.analytics.track(AppAnalytics::Event::dictationStartFailed);
        showIfIdle(describe(std::current_exception()), MessageKind::problem);
        return;
    }

    setHeardSpeech(false);
    setLiveTranscript({});
    setElapsed(0);
    setLevel(0);
    setDestination(std::nullopt);
    setIsFindingDestination(true);
    m_session = Session{.startedAt = startedAt, .startedPrivate = m_services.workspace.isSecureInputEnabled()};
    show({}, MessageKind::info);
    m_services.hotKeys.beginCancellation([self = QPointer<Dictation>(this)] {
        if (self)
            self->cancel(Discard::cancelled);
    });
    transition(Phase::recording);
    onStarted();
    m_services.analytics.track(AppAnalytics::Event::dictationStarted);
    startSessionTask(std::move(samples), std::move(lookup), std::move(lookupStop));
}

void Dictation::startSessionTask(std::shared_ptr<SampleStream> samples,
                                 QCoro::Task<std::optional<InsertionTarget>> lookup, std::stop_source lookupStop)
{
    // The session's own stop source, not the handle's: a cancel before the task's first turn must
    // still end the session through its outcome.
    auto pending = std::make_shared<QCoro::Task<std::optional<InsertionTarget>>>(std::move(lookup));
    std::stop_source sessionStop = m_session->stop;
    m_sessionTask = TaskHandle::start(
        this, [self = QPointer<Dictation>(this), samples, pending, lookupStop,
               sessionStop](std::stop_token ownerGone) -> QCoro::Task<> {
            std::stop_callback stopOnOwnerGone(ownerGone, [sessionStop]() mutable { sessionStop.request_stop(); });
            co_await run(self, samples, std::move(*pending), lookupStop, sessionStop.get_token());
        });
}

void Dictation::finish()
{
    if (m_phase != Phase::recording)
        return;
    if (m_session)
        m_session->recordingEndedAt = m_services.clock.now();
    transition(Phase::finishing);
    m_services.capture.stop();
}

void Dictation::cancel(Discard reason)
{
    if ((m_phase != Phase::recording && m_phase != Phase::finishing) || !m_session)
        return;
    if (m_session->discard)
        return;
    m_session->discard = reason;
    if (!m_session->recordingEndedAt)
        m_session->recordingEndedAt = m_services.clock.now();
    m_services.hotKeys.endCancellation();
    setLiveTranscript({});
    transition(Phase::cancelling);
    m_services.capture.stop();
    m_session->stop.request_stop();
}

void Dictation::microphoneChanged()
{
    if (m_phase != Phase::recording || !m_session)
        return;
    m_session->recordingEndedAt = m_services.clock.now();
    m_session->interruption = Interruption::microphoneChanged;
    transition(Phase::finishing);
}

void Dictation::showIfIdle(const QString& text, MessageKind kind)
{
    if (m_phase != Phase::idle)
        return;
    show(text, kind);
    showOverlay();
    scheduleHide();
}

void Dictation::teardown()
{
    m_services.capture.stop();
    if (m_session)
        m_session->stop.request_stop();
    m_sessionTask.cancel();
    m_hideTask.cancel();
    hideOverlay();
}

QCoro::Task<> Dictation::waitUntilIdle()
{
    QPointer<Dictation> self(this);
    InsertionService& insertion = m_services.insertion;
    const TaskHandle session = m_sessionTask;
    co_await session.finished();
    if (!self)
        co_return;
    co_await insertion.waitForRestoration();
}

QCoro::Task<> Dictation::cancelAndWait()
{
    cancel(Discard::cancelled);
    // The insertion's waits, for held keys or for the target to read the words, end at once: the paste is
    // not made, or the user's clipboard goes back first, so quitting is prompt.
    if (m_phase == Phase::inserting && m_session)
        m_session->stop.request_stop();
    auto settled = std::make_shared<AsyncEvent>();
    [](QCoro::Task<> idle, std::shared_ptr<AsyncEvent> settled) -> QCoro::Task<> {
        co_await std::move(idle);
        settled->set();
    }(waitUntilIdle(), settled);
    [](Clock& clock, std::shared_ptr<AsyncEvent> settled) -> QCoro::Task<> {
        co_await clock.sleepIgnoringStop(quitWaitLimit);
        if (!settled->isSet())
            qCInfo(lcDictationState, "the dictation has not ended in time; quitting all the same");
        settled->set();
    }(m_services.clock, settled);
    co_await settled->wait();
}

// MARK: the session task

QCoro::Task<> Dictation::run(QPointer<Dictation> self, std::shared_ptr<SampleStream> samples,
                             QCoro::Task<std::optional<InsertionTarget>> lookup, std::stop_source lookupStop,
                             std::stop_token stop)
{
    std::stop_callback stopLookup(stop, [&lookupStop] { lookupStop.request_stop(); });
    DictationPipeline pipeline(self->m_services.transcriber);
    auto transcription = pipeline.run(*samples, stop);
    auto targetResolution = resolveTarget(self, std::move(lookup));

    // The updates end when the pipeline has returned or thrown, so they are read to the end.
    while (std::optional<DictationUpdate> update = co_await pipeline.updates().receive({}))
        if (self && self->m_session && !self->m_session->discard)
            self->applyUpdate(*update);

    std::optional<QString> text;
    std::exception_ptr error;
    try {
        text = co_await std::move(transcription);
    } catch (...) {
        error = std::current_exception();
    }
    co_await std::move(targetResolution);
    if (!self || !self->m_session)
        co_return;

    if (!text) {
        self->concludeFailure(error);
        co_return;
    }
    Session& session = *self->m_session;
    std::optional<int> count;
    if (!session.discard)
        count = int(characterCount(*text));
    if (self->m_phase == Phase::recording && !session.interruption)
        session.interruption = Interruption::stoppedUnexpectedly;
    Outcome outcome = co_await self->decide(*text, stop);
    if (self && self->m_session)
        self->conclude(outcome, count);
}

void Dictation::concludeFailure(const std::exception_ptr& error)
{
    // A session stopped without a discard (quitting) is cancelled, never a failure.
    if (m_session->discard)
        conclude(Discarded{*m_session->discard}, std::nullopt);
    else if (isCancellation(error))
        conclude(Discarded{Discard::cancelled}, std::nullopt);
    else
        conclude(Failed{error}, std::nullopt);
}

QCoro::Task<> Dictation::resolveTarget(QPointer<Dictation> self, QCoro::Task<std::optional<InsertionTarget>> lookup)
{
    std::optional<InsertionTarget> target = co_await std::move(lookup);
    if (!self)
        co_return;
    self->setIsFindingDestination(false);
    if (self->m_session)
        self->m_session->target = target;
    self->setDestination(target ? std::optional(Destination{target->name}) : std::nullopt);
}

void Dictation::applyUpdate(const DictationUpdate& update)
{
    setLiveTranscript(update.text);
    setLevel(update.level);
    setElapsed(update.elapsed);
    setHeardSpeech(update.heardSpeech);
}

// MARK: outcomes

QCoro::Task<Dictation::Outcome> Dictation::decide(QString text, std::stop_token stop)
{
    if (m_session->discard)
        co_return Discarded{*m_session->discard};
    if (text.isEmpty()) {
        if (m_heardSpeech)
            co_return NotRecognized{};
        co_return NothingHeard{};
    }
    onResult(text);
    setLiveTranscript(text);
    if (m_session->interruption)
        co_return Kept{KeptReason::interrupted, m_session->interruption, text};
    if (!m_session->target)
        co_return Kept{KeptReason::noDestination, std::nullopt, text};
    co_return co_await insert(text, *m_session->target, stop);
}

QCoro::Task<Dictation::Outcome> Dictation::insert(QString text, InsertionTarget target, std::stop_token stop)
{
    transition(Phase::inserting);
    m_services.hotKeys.endCancellation();
    const QUuid pasteID = QUuid::createUuid();
    QPointer<Dictation> self(this);
    auto reportRestoreFailure = [self, pasteID](QString message) {
        if (self)
            self->reportRestoreFailure(pasteID, message);
    };
    auto setWaitingForKeys = [self](bool waiting) {
        if (self)
            self->setWaitingForKeys(waiting);
    };
    try {
        const bool alsoCopied =
            co_await m_services.insertion.insert(text, target, reportRestoreFailure, setWaitingForKeys, stop);
        co_return Pasted{pasteID, alsoCopied};
    } catch (const InsertionError& error) {
        if (error.value() == InsertionError::notInFront)
            co_return Kept{KeptReason::destinationLost, std::nullopt, text};
        if (error.value() == InsertionError::notEditable)
            co_return Kept{KeptReason::noDestination, std::nullopt, text};
        co_return NotInserted{std::current_exception(), text};
    } catch (const Cancelled&) {
        co_return Discarded{Discard::cancelled};
    } catch (...) {
        co_return NotInserted{std::current_exception(), text};
    }
}

void Dictation::conclude(const Outcome& outcome, std::optional<int> characterCount)
{
    const Message message = messageFor(outcome);
    show(message.text, message.kind);
    if (const auto* pasted = std::get_if<Pasted>(&outcome))
        m_completedInsertionID = pasted->id;
    if (m_session)
        recordFinished(outcome, characterCount);

    m_services.capture.stop();
    m_services.hotKeys.endCancellation();
    transition(Phase::idle);
    setWaitingForKeys(false);
    setLevel(0);
    setLiveTranscript({});
    setDestination(std::nullopt);
    setIsFindingDestination(false);
    m_session.reset();
    m_sessionTask = {};

    onEnded();

    const auto* discarded = std::get_if<Discarded>(&outcome);
    if (discarded && discarded->reason == Discard::accidental)
        hideOverlay();
    else
        scheduleHide();
}

Dictation::Message Dictation::messageFor(const Outcome& outcome)
{
    const auto withNote = [](const QString& reason, const QString& note) { return tr("%1 %2").arg(reason, note); };
    return std::visit(
        Overloaded{
            [&](const Pasted& pasted) -> Message {
                const QString name = m_session && m_session->target ? m_session->target->name : tr("the original app");
                if (pasted.alsoCopied)
                    return {tr("Inserted into %1. If they didn’t appear, press %2.").arg(name, targetPasteKeys().name),
                            MessageKind::success};
                return {tr("Inserted into %1").arg(name), MessageKind::success};
            },
            [&](const Kept& kept) -> Message {
                const FallbackNote fallback = copyFallback(kept.text, false);
                const MessageKind copiedKind = fallback.copied ? MessageKind::copied : MessageKind::info;
                switch (kept.reason) {
                case KeptReason::noDestination:
                    return {withNote(tr("No text field to type into was found."), fallback.note), copiedKind};
                case KeptReason::destinationLost:
                    return {withNote(tr("You switched to another app."), fallback.note), copiedKind};
                case KeptReason::interrupted:
                    break;
                }
                const QString reason = kept.interruption == Interruption::microphoneChanged
                                           ? tr("The microphone changed, so recording stopped.")
                                           : tr("Recording stopped unexpectedly.");
                return {withNote(reason, fallback.note), MessageKind::problem};
            },
            [&](const NotInserted& failure) -> Message {
                return {withNote(describe(failure.error), notInsertedNote(failure)), MessageKind::problem};
            },
            [&](const Discarded& discarded) -> Message {
                if (discarded.reason == Discard::accidental)
                    return {QString(), MessageKind::info};
                return {tr("Cancelled"), MessageKind::cancelled};
            },
            [&](const Failed& failed) -> Message { return {describe(failed.error), MessageKind::problem}; },
            [&](const NothingHeard&) -> Message {
                return {tr("No speech was heard. Check your microphone and try again."), MessageKind::problem};
            },
            [&](const NotRecognized&) -> Message {
                return {tr("Couldn’t make that out. Please try again."), MessageKind::problem};
            },
        },
        outcome);
}

QString Dictation::notInsertedNote(const NotInserted& failure)
{
    std::optional<ClipboardSnapshot::Failure> snapshotFailure;
    if (errorAs(failure.error, snapshotFailure))
        return tr("Find your words in History.");
    std::optional<InsertionError> insertionError;
    const bool privateField = errorAs(failure.error, insertionError)
                              && (insertionError->value() == InsertionError::passwordField
                                  || insertionError->value() == InsertionError::secureInput);
    return copyFallback(failure.text, privateField).note;
}

Dictation::FallbackNote Dictation::copyFallback(const QString& text, bool forbidCopy)
{
    const bool isPrivate = forbidCopy || (m_session && m_session->startedPrivate)
                           || (m_session && m_session->target && m_session->target->isPassword)
                           || m_services.workspace.isSecureInputEnabled();
    if (isPrivate)
        return {tr("Your words weren’t copied. Find them in History."), false};
    if (!copyToClipboard(m_services.pasteboard, text))
        return {tr("Find your words in History."), false};
    // Terminals such as xterm bind no key to the clipboard.
    const PasteKeys keys = targetPasteKeys();
    if (keys.source != PasteKeys::Source::clipboard)
        return {tr("Your words are copied."), true};
    return {tr("Your words are copied — press %1 to paste.").arg(keys.name), true};
}

PasteKeys Dictation::targetPasteKeys() const
{
    return m_session && m_session->target ? m_session->target->paste : PasteKeys{};
}

void Dictation::reportRestoreFailure(const QUuid& pasteID, const QString& message)
{
    if (m_completedInsertionID == pasteID)
        showIfIdle(message, MessageKind::problem);
}

void Dictation::recordFinished(const Outcome& outcome, std::optional<int> characterCount)
{
    const Clock& clock = m_services.clock;
    std::optional<double> finalization;
    if (m_session->recordingEndedAt)
        finalization = AppAnalytics::secondsSince(*m_session->recordingEndedAt, clock);
    m_services.analytics.dictationFinished(resultOf(outcome), characterCount, finalization, m_elapsed,
                                           AppAnalytics::secondsSince(m_session->startedAt, clock));
}

DictationResult Dictation::resultOf(const Outcome& outcome)
{
    return std::visit(Overloaded{
                          [](const Pasted&) { return DictationResult::pasteRequested; },
                          [](const Kept& kept) {
                              switch (kept.reason) {
                              case KeptReason::noDestination:
                                  return DictationResult::retained;
                              case KeptReason::destinationLost:
                                  return DictationResult::targetChanged;
                              case KeptReason::interrupted:
                                  break;
                              }
                              return DictationResult::interrupted;
                          },
                          [](const NotInserted&) { return DictationResult::insertionFailed; },
                          [](const Discarded& discarded) {
                              return discarded.reason == Discard::accidental ? DictationResult::accidental
                                                                             : DictationResult::cancelled;
                          },
                          [](const Failed&) { return DictationResult::transcriptionFailed; },
                          [](const NothingHeard&) { return DictationResult::noSpeech; },
                          [](const NotRecognized&) { return DictationResult::emptyResult; },
                      },
                      outcome);
}

// MARK: overlay

void Dictation::transition(Phase phase)
{
    qCDebug(lcDictationState, "phase %s -> %s", qPrintable(rawValue(m_phase)), qPrintable(rawValue(phase)));
    setPhase(phase);
    if (phase != Phase::idle)
        showOverlay();
}

void Dictation::show(const QString& text, MessageKind kind)
{
    m_completedInsertionID.reset();
    setMessage(text);
    setMessageKind(kind);
}

void Dictation::showOverlay()
{
    m_hideTask.cancel();
    if (!m_overlay && makeOverlay)
        m_overlay = makeOverlay(*this);
    if (m_overlay)
        m_overlay->show();
}

void Dictation::hideOverlay()
{
    if (m_overlay)
        m_overlay->hide();
}

void Dictation::scheduleHide()
{
    m_hideTask.cancel();
    const bool brief = m_messageKind == MessageKind::success || m_messageKind == MessageKind::cancelled;
    const Clock::Duration delay = brief ? Clock::Duration(shortHideDelay) : Clock::Duration(longHideDelay);
    m_hideTask = TaskHandle::start(this, [self = QPointer<Dictation>(this), delay](std::stop_token stop) -> QCoro::Task<> {
        Clock& clock = self->m_services.clock;
        if (co_await clock.sleepUnlessStopped(delay, stop) && self && self->m_phase == Phase::idle)
            self->hideOverlay();
    });
}

// MARK: observable fields

void Dictation::setPhase(Phase value)
{
    if (m_phase == value)
        return;
    m_phase = value;
    emit phaseChanged();
}

void Dictation::setHeardSpeech(bool value)
{
    if (m_heardSpeech == value)
        return;
    m_heardSpeech = value;
    emit heardSpeechChanged();
}

void Dictation::setLiveTranscript(const QString& value)
{
    if (m_liveTranscript == value)
        return;
    m_liveTranscript = value;
    emit liveTranscriptChanged();
}

void Dictation::setElapsed(double value)
{
    if (m_elapsed == value)
        return;
    m_elapsed = value;
    emit elapsedChanged();
}

void Dictation::setLevel(float value)
{
    if (m_level == value)
        return;
    m_level = value;
    emit levelChanged();
}

void Dictation::setDestination(const std::optional<Destination>& value)
{
    if (m_destination == value)
        return;
    m_destination = value;
    emit destinationChanged();
    emit destinationLabelChanged();
}

void Dictation::setIsFindingDestination(bool value)
{
    if (m_isFindingDestination == value)
        return;
    m_isFindingDestination = value;
    emit isFindingDestinationChanged();
    emit destinationLabelChanged();
}

void Dictation::setWaitingForKeys(bool value)
{
    if (m_waitingForKeys == value)
        return;
    m_waitingForKeys = value;
    emit waitingForKeysChanged();
}

void Dictation::setMessage(const QString& value)
{
    if (m_message == value)
        return;
    m_message = value;
    emit messageChanged();
}

void Dictation::setMessageKind(MessageKind value)
{
    if (m_messageKind == value)
        return;
    m_messageKind = value;
    emit messageKindChanged();
}

} // namespace murvel
