#include "dictation/TextInsertion.h"

#include "common/Cancelled.h"
#include "common/Clock.h"
#include "common/Log.h"
#include "dictation/InsertionError.h"
#include "platform/Accessibility.h"
#include "platform/InputService.h"
#include "platform/KeySender.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"

#include <QCoreApplication>

namespace murvel {

namespace {

using namespace std::chrono_literals;

constexpr int kMaxRereads = 3;
constexpr auto kRereadPause = 120ms;

// Control is the paste modifier here, so only the others can spoil the keystroke.
constexpr quint64 kHeldModifierMask = ModifierFlag::shift | ModifierFlag::option | ModifierFlag::command;
constexpr auto kKeyWaitLimit = 10s;
constexpr auto kKeyWaitPause = 50ms;
constexpr int kReturnChecks = 30;
constexpr int kRefocusChecks = 20;
constexpr auto kFocusCheckPause = 50ms;
constexpr int kFieldCheckRereads = 3;
constexpr auto kFieldCheckPause = 120ms;
constexpr auto kPreparationRetryPause = 50ms;
// The previous clipboard comes back no earlier than this after the paste, and only once the target
// has taken the words; a target that has not read them by the upper bound has taken nothing.
constexpr auto kRestoreDelay = 1s;
constexpr auto kRestoreLimit = 5s;
constexpr auto kServedPoll = 50ms;

bool isTransient(const TextInsertion::FocusReading& reading)
{
    return !reading.focus && (reading.status == ax::noValue || reading.status == ax::cannotComplete);
}

// The reading without Murvel itself: its own window is no destination.
Workspace::FrontmostReading otherThan(Workspace::FrontmostReading front, qint64 ownProcessID)
{
    if (front.application && front.application->processID == ownProcessID)
        front.application.reset();
    return front;
}

// The error of a keystroke that was not sent.
InsertionError refusal(PasteResult result, const InsertionTarget& target)
{
    switch (result) {
    case PasteResult::keyboardGrabbed:
        return InsertionError(InsertionError::secureInput);
    case PasteResult::keysHeld:
        return InsertionError(InsertionError::keysHeld);
    case PasteResult::sent:
    case PasteResult::notSent:
        break;
    }
    // The target no longer has the keyboard.
    if (target.isFieldMode())
        return InsertionError(InsertionError::fieldLost);
    return InsertionError(InsertionError::notInFront, target.name);
}

} // namespace

TextInsertion::TextInsertion(Services services) : m_services(services) {}

QString TextInsertion::displayName(const RunningApplication& application)
{
    return application.localizedName.isEmpty() ? QCoreApplication::translate("TextInsertion", "the original app")
                                               : application.localizedName;
}

QCoro::Task<TextInsertion::FocusReading> TextInsertion::readFocus()
{
    Accessibility& ax = m_services.accessibility;
    const auto focused = co_await ax.focusedElement();
    if (focused.status != ax::success)
        co_return FocusReading{std::nullopt, focused.status, false};
    if (!focused.value || !*focused.value)
        co_return FocusReading{std::nullopt, ax::failure, false};
    const AccessibleElement element = *focused.value;
    const auto processID = co_await ax.processOf(element);
    if (!processID || *processID < 1)
        co_return FocusReading{std::nullopt, ax::failure, false};
    const auto role = co_await ax.role(element);
    if (role.value == QLatin1String(ax::windowRole) || role.value == QLatin1String(ax::applicationRole))
        co_return FocusReading{std::nullopt, ax::noValue, true};
    co_return FocusReading{Focus{*processID, element}, ax::success, false};
}

QCoro::Task<TextInsertion::FocusReading> TextInsertion::readSettledFocus(std::stop_token stop)
{
    FocusReading reading = co_await readFocus();
    for (int reread = 0; reread < kFieldCheckRereads && isTransient(reading); ++reread) {
        co_await m_services.clock.sleep(kFieldCheckPause, stop);
        reading = co_await readFocus();
    }
    co_return reading;
}

QCoro::Task<AXReply<QString>> TextInsertion::settledSubrole(AccessibleElement element)
{
    auto subrole = co_await m_services.accessibility.subrole(element);
    for (int reread = 0; reread < kFieldCheckRereads && subrole.status == ax::cannotComplete; ++reread) {
        co_await m_services.clock.sleepIgnoringStop(kFieldCheckPause);
        subrole = co_await m_services.accessibility.subrole(element);
    }
    co_return subrole;
}

QCoro::Task<bool> TextInsertion::isPasswordField(AccessibleElement element)
{
    const auto subrole = co_await settledSubrole(std::move(element));
    co_return subrole.value == QLatin1String(ax::secureTextFieldSubrole);
}

QCoro::Task<bool> TextInsertion::takesNoText(AccessibleElement element)
{
    // Only a clear answer counts: a field whose states cannot be read is given the benefit of the doubt.
    const auto editable = co_await m_services.accessibility.isEditable(std::move(element));
    co_return editable.status == ax::success && editable.value == false;
}

QCoro::Task<bool> TextInsertion::appFocusIsPassword(qint64 processID)
{
    const auto focused = co_await m_services.accessibility.focusedElementOfApplication(processID);
    if (focused.status != ax::success || !focused.value || !*focused.value)
        co_return false;
    co_return co_await isPasswordField(*focused.value);
}

QCoro::Task<std::optional<InsertionTarget>> TextInsertion::captureTarget(std::stop_token stop)
{
    const qint64 own = m_services.workspace.ownProcessID();
    return findTarget(otherThan(m_services.workspace.readFrontmost(), own), own, std::move(stop));
}

QCoro::Task<TextInsertion::FocusReading> TextInsertion::rereadWhileTransient(FocusReading reading,
                                                                             Workspace::FrontmostReading& frontmost,
                                                                             qint64 ownProcessID, int& reads,
                                                                             std::stop_token stop)
{
    for (int rereads = 0; rereads < kMaxRereads && isTransient(reading) && !stop.stop_requested(); ++rereads) {
        const auto front = otherThan(m_services.workspace.readFrontmost(), ownProcessID);
        if (front.answered) {
            // Unnamed when the search began, the application in front now is the one it began in.
            if (!frontmost.answered)
                frontmost = front;
            if (!front.application || front.application->processID != frontmost.application->processID)
                break; // the user switched applications
        }
        co_await m_services.clock.sleepIgnoringStop(kRereadPause);
        FocusReading next = co_await readFocus();
        ++reads;
        if (next.focus && frontmost.application && next.focus->processID != frontmost.application->processID)
            break;
        reading = std::move(next);
    }
    co_return reading;
}

QCoro::Task<std::optional<InsertionTarget>> TextInsertion::findTarget(Workspace::FrontmostReading front,
                                                                      qint64 ownProcessID, std::stop_token stop)
{
    FocusReading reading = co_await readFocus();
    int reads = 1;
    // A window system too busy to name the application in front leaves its focus unknown as well.
    if (front.application || !front.answered)
        reading = co_await rereadWhileTransient(std::move(reading), front, ownProcessID, reads, stop);
    const std::optional<RunningApplication>& frontmost = front.application;
    if (stop.stop_requested())
        co_return std::nullopt;

    if (reading.focus) {
        if (reading.focus->processID == ownProcessID) {
            qCInfo(lcInsertion, "target unavailable: Murvel itself has the keyboard");
            co_return std::nullopt;
        }
        if (co_await takesNoText(reading.focus->element)) {
            qCInfo(lcInsertion, "target unavailable: the focused element of pid=%lld takes no typed text",
                   reading.focus->processID);
            co_return std::nullopt;
        }
        if (const auto owner = m_services.workspace.runningApplication(reading.focus->processID)) {
            const QString name = displayName(*owner);
            const bool isPassword = co_await isPasswordField(reading.focus->element);
            qCInfo(lcInsertion, "target focused=%s pid=%lld mode=field password=%d", qUtf8Printable(name),
                   reading.focus->processID, isPassword);
            co_return InsertionTarget{reading.focus->processID, name, reading.focus->element, isPassword,
                                      m_services.keySender.pasteKeys(reading.focus->processID)};
        }
    }
    if (frontmost && m_services.workspace.runningApplication(frontmost->processID)) {
        const QString name = displayName(*frontmost);
        const bool isPassword = co_await appFocusIsPassword(frontmost->processID);
        qCInfo(lcInsertion, "target focused=%s pid=%lld mode=app password=%d, field status=%d window or app focused=%d attempts=%d",
               qUtf8Printable(name), frontmost->processID, isPassword, reading.status, reading.focusedContainer, reads);
        co_return InsertionTarget{frontmost->processID, name, nullptr, isPassword,
                                  m_services.keySender.pasteKeys(frontmost->processID)};
    }
    qCInfo(lcInsertion, "target unavailable: no other app in front, field status=%d", reading.status);
    co_return std::nullopt;
}

// Delivery of the words.

bool TextInsertion::isRestoring() const
{
    return m_restoration && !m_restoration->finished.isSet();
}

QCoro::Task<> TextInsertion::waitForRestoration()
{
    if (auto restoration = m_restoration)
        co_await restoration->finished.wait();
}

bool TextInsertion::keysHeld() const
{
    return (m_services.input.currentModifiers() & kHeldModifierMask) != 0;
}

bool TextInsertion::isFrontmost(qint64 processID)
{
    const auto front = m_services.workspace.frontmostApplication();
    return front && front->processID == processID;
}

QCoro::Task<bool> TextInsertion::insert(QString text, InsertionTarget target,
                                        std::function<void(QString)> onRestoreFailure,
                                        std::function<void(bool)> setWaitingForKeys, std::stop_token stop)
{
    // A restoration still pending from the previous paste must never overwrite these words.
    co_await waitForRestoration();
    if (!target.isFieldMode() && !isFrontmost(target.processID))
        throw InsertionError(InsertionError::notInFront, target.name);
    co_await waitForKeys(setWaitingForKeys, stop);
    if (target.isFieldMode()) {
        refuseWhileKeyboardGrabbed(); // and never raise the target over a password prompt
        co_await blamingAKeyboardGrab([&] { return returnToField(target, stop); });
    }
    if (!m_services.keySender.canPostEvents())
        throw InsertionError(InsertionError::pasteUnavailable);

    Pasteboard& board = selectionOf(target);
    // A terminal that pastes PRIMARY gets the words there, and PRIMARY comes back as the clipboard does:
    // the user's selection is theirs, and no key of that terminal would paste words left on it.
    const bool keepsPrevious = target.isFieldMode() || target.paste.source == PasteKeys::Source::primarySelection;
    if (!keepsPrevious) {
        co_await verifyTarget(target, stop);
        co_await awaitTaken(board, target, writeWithoutSnapshot(board, text, target), nullptr, stop);
        co_return true;
    }
    std::optional<ClipboardSnapshot> snapshot;
    try {
        snapshot.emplace(co_await prepareClipboard(board, target, stop));
    } catch (const ClipboardSnapshot::Failure& failure) {
        qCInfo(lcInsertion, "clipboard not kept (%s); the words stay on it", failure.what());
    }
    if (!snapshot) {
        co_await verifyTarget(target, stop);
        co_await awaitTaken(board, target, writeWithoutSnapshot(board, text, target), nullptr, stop);
        co_return true;
    }
    const Paste paste = writeWithSnapshot(board, text, target, snapshot);
    co_await awaitTaken(board, target, paste, snapshot ? &*snapshot : nullptr, stop);
    if (!snapshot)
        co_return true;
    auto restoration = std::make_shared<Restoration>();
    m_restoration = restoration;
    restoreLater(board, m_services.clock, paste, std::move(*snapshot), std::move(onRestoreFailure),
                 std::move(restoration));
    co_return false;
}

QCoro::Task<> TextInsertion::awaitTaken(Pasteboard& board, const InsertionTarget& target, const Paste& paste,
                                        const ClipboardSnapshot* snapshot, std::stop_token stop)
{
    const auto putBack = [&] {
        if (snapshot && holdsWords(board, paste.written).value_or(false) && !snapshot->restore(board))
            qCWarning(lcInsertion, "clipboard not put back after a paste that was not taken");
    };
    // Only the target's own reads count: a clipboard manager reads every new clipboard at once. Another
    // program writing the clipboard first leaves it unknown; the words then count as delivered.
    std::optional<quint64> served;
    try {
        for (;;) {
            if (holdsWords(board, paste.written) == false)
                co_return;
            served = board.conversionsServedTo(target.processID);
            if (served.value_or(0) > 0)
                co_return;
            const auto waited = m_services.clock.now() - paste.at;
            if (waited >= kRestoreLimit)
                break;
            co_await m_services.clock.sleep(std::min<Clock::Duration>(kServedPoll, kRestoreLimit - waited), stop);
        }
    } catch (const Cancelled&) {
        putBack();
        throw;
    }
    // Words that may not have arrived are not reported as inserted: they are the user's to paste.
    if (served)
        qCInfo(lcInsertion, "paste not taken: pid=%lld never read the words", target.processID);
    else
        qCInfo(lcInsertion, "paste not confirmed: whether pid=%lld read the words could not be told in time",
               target.processID);
    putBack();
    throw InsertionError(InsertionError::pasteNotTaken);
}

Pasteboard& TextInsertion::selectionOf(const InsertionTarget& target) const
{
    return target.paste.source == PasteKeys::Source::primarySelection ? m_services.primarySelection
                                                                       : m_services.pasteboard;
}

QCoro::Task<> TextInsertion::waitForKeys(const std::function<void(bool)>& setWaitingForKeys, std::stop_token stop)
{
    if (!keysHeld())
        co_return;
    if (setWaitingForKeys)
        setWaitingForKeys(true);
    // Bounded by the clock, not by a count of polls: each reading of the keys is a round trip to the window
    // system, which a busy machine can make as long as the pause between them.
    Clock& clock = m_services.clock;
    const auto deadline = clock.now() + kKeyWaitLimit;
    while (keysHeld() && clock.now() < deadline)
        co_await clock.sleep(std::min<Clock::Duration>(kKeyWaitPause, deadline - clock.now()), stop);
    if (keysHeld()) {
        qCInfo(lcInsertion, "keys still held after the wait: modifiers=0x%llx", m_services.input.currentModifiers());
        throw InsertionError(InsertionError::keysHeld);
    }
}

TextInsertion::Paste TextInsertion::writeWithSnapshot(Pasteboard& pasteboard, const QString& text,
                                                     const InsertionTarget& target,
                                                     std::optional<ClipboardSnapshot>& snapshot)
{
    // A count that cannot be learnt now keeps the snapshot the preparation has just confirmed; the restore
    // decides from what it can learn then.
    const auto count = pasteboard.changeCount();
    if (!count) {
        qCInfo(lcInsertion, "clipboard change count unknown before the write; the snapshot is kept");
    } else if (*count != snapshot->changeCount()) {
        qCInfo(lcInsertion, "clipboard changed before the write; the words stay on it");
        snapshot.reset();
    }
    PasteboardItem item;
    item.setString(text);
    if (snapshot)
        item.setData(QByteArray(), PasteboardItem::transientType);
    const qint64 written = writeWords(pasteboard, item, snapshot);
    const Paste paste{written, m_services.clock.now()};
    postPaste(pasteboard, target, snapshot, written);
    return paste;
}

TextInsertion::Paste TextInsertion::writeWithoutSnapshot(Pasteboard& board, const QString& text,
                                                        const InsertionTarget& target)
{
    if (keysHeld())
        throw InsertionError(InsertionError::keysHeld);
    PasteboardItem item;
    item.setString(text);
    const qint64 written = writeWords(board, item, std::nullopt);
    const Paste paste{written, m_services.clock.now()};
    postPaste(board, target, std::nullopt, written);
    return paste;
}

qint64 TextInsertion::writeWords(Pasteboard& board, const PasteboardItem& item,
                                 const std::optional<ClipboardSnapshot>& snapshot)
{
    const Pasteboard::Write written = board.writeItems({item});
    if (written)
        return written.changeCount;
    qCCritical(lcInsertion, "clipboard write failed");
    // A failed write left the previous contents in place. An unconfirmed one may still land; the snapshot,
    // written after it, lands after it.
    if (written.outcome == Pasteboard::Write::Outcome::unconfirmed && snapshot) {
        qCWarning(lcInsertion, "clipboard write unconfirmed; the previous clipboard is put back");
        if (!snapshot->restore(board))
            throw ClipboardSnapshot::Failure(ClipboardSnapshot::Failure::restore);
    }
    throw ClipboardSnapshot::Failure(ClipboardSnapshot::Failure::write);
}

std::optional<bool> TextInsertion::holdsWords(Pasteboard& board, qint64 written)
{
    if (const auto count = board.changeCount())
        return *count == written;
    const auto owns = board.ownsContents();
    qCInfo(lcInsertion, "clipboard change count unknown; our words on it: %s",
           !owns ? "unknown" : *owns ? "yes" : "no");
    return owns;
}

void TextInsertion::postPaste(Pasteboard& board, const InsertionTarget& target,
                              const std::optional<ClipboardSnapshot>& snapshot, qint64 written)
{
    const PasteResult result = m_services.keySender.postPaste(target.processID);
    if (result == PasteResult::sent) {
        qCInfo(lcInsertion, "paste requested for pid=%lld; delivery is not acknowledged by the receiving app",
               target.processID);
        return;
    }
    // The keystroke was refused, so nothing was pasted: the user's clipboard goes back at once. Without a
    // snapshot the words would stay, which a password prompt's grab forbids.
    const auto holds = holdsWords(board, written);
    if (snapshot && !holds)
        throw ClipboardSnapshot::Failure(ClipboardSnapshot::Failure::restore);
    if (holds.value_or(false)) {
        if (snapshot && !snapshot->restore(board))
            throw ClipboardSnapshot::Failure(ClipboardSnapshot::Failure::restore);
        if (!snapshot && result == PasteResult::keyboardGrabbed)
            board.writeItems({});
    }
    throw refusal(result, target);
}

QCoro::Task<> TextInsertion::restoreLater(Pasteboard& pasteboard, Clock& clock, Paste paste, ClipboardSnapshot snapshot,
                                          std::function<void(QString)> onRestoreFailure,
                                          std::shared_ptr<Restoration> restoration)
{
    const auto left = kRestoreDelay - (clock.now() - paste.at);
    if (left > Clock::Duration::zero())
        co_await clock.sleepIgnoringStop(left);
    // Put back only over our own words; when that cannot be learnt, the user is told that it was not.
    const auto holds = holdsWords(pasteboard, paste.written);
    if (!holds)
        qCWarning(lcInsertion, "clipboard not put back: whether it still holds the words is unknown");
    const bool failed = !holds || (*holds && !snapshot.restore(pasteboard));
    if (failed && onRestoreFailure)
        onRestoreFailure(ClipboardSnapshot::Failure(ClipboardSnapshot::Failure::restore).errorDescription());
    restoration->finished.set();
}

QCoro::Task<> TextInsertion::returnToField(const InsertionTarget& target, std::stop_token stop)
{
    FocusReading reading = co_await readSettledFocus(stop);
    const auto inTarget = [&](const FocusReading& r) { return r.focus && r.focus->processID == target.processID; };
    if (!inTarget(reading)) {
        if (!m_services.workspace.runningApplication(target.processID))
            throw InsertionError(InsertionError::appQuit, target.name);
        qCInfo(lcInsertion, "returning to %s", qUtf8Printable(target.name));
        m_services.workspace.activate(target.processID);
        co_await raiseApp(target);
        bool back = false;
        for (int check = 0; check < kReturnChecks && !back; ++check) {
            co_await m_services.clock.sleep(kFocusCheckPause, stop);
            back = inTarget(co_await readFocus());
        }
        if (!back)
            throw InsertionError(InsertionError::cannotReturn, target.name);
    }
    if (co_await isFieldFocused(target, stop))
        co_return;
    if (!co_await refocusField(target)) {
        qCInfo(lcInsertion, "return to the field failed: it did not take the focus");
        throw InsertionError(InsertionError::fieldLost);
    }
    for (int check = 0; check < kRefocusChecks; ++check) {
        co_await m_services.clock.sleep(kFocusCheckPause, stop);
        if (co_await isFieldFocused(target, stop))
            co_return;
    }
    qCInfo(lcInsertion, "return to the field failed: another element kept the focus");
    throw InsertionError(InsertionError::fieldLost);
}

QCoro::Task<> TextInsertion::raiseApp(const InsertionTarget& target)
{
    co_await m_services.accessibility.raiseApplication(target.processID);
}

QCoro::Task<bool> TextInsertion::isFieldFocused(const InsertionTarget& target, std::stop_token stop)
{
    if (!target.field)
        co_return false;
    const FocusReading reading = co_await readSettledFocus(stop);
    const bool focused = reading.focus && reading.focus->processID == target.processID
        && reading.focus->element->isSameObject(*target.field);
    if (!focused)
        qCDebug(lcInsertion, "field not focused: status=%d in pid=%d", reading.status,
                reading.focus && reading.focus->processID == target.processID);
    co_return focused;
}

QCoro::Task<bool> TextInsertion::refocusField(const InsertionTarget& target)
{
    if (!target.field)
        co_return false;
    co_return co_await m_services.accessibility.setFocused(target.field) == ax::success;
}

QCoro::Task<ClipboardSnapshot> TextInsertion::prepareClipboard(Pasteboard& board, const InsertionTarget& target,
                                                               std::stop_token stop)
{
    bool retryAllowed = true;
    for (int attempt = 0;; attempt = 1) {
        bool countUnknown = false;
        try {
            ClipboardSnapshot snapshot = co_await ClipboardSnapshot::capture(board);
            co_await verifyTargetAndKeys(target, stop);
            const auto count = board.changeCount();
            if (count == snapshot.changeCount())
                co_return snapshot;
            countUnknown = !count;
        } catch (const ClipboardSnapshot::Failure& failure) {
            if (failure.value() != ClipboardSnapshot::Failure::changed)
                throw;
        }
        // An unknown count is no change, but it confirms nothing either: the capture is made again.
        if (countUnknown)
            qCInfo(lcInsertion, "clipboard change count unknown during preparation, attempt=%d", attempt + 1);
        else
            qCInfo(lcInsertion, "clipboard changed during preparation, attempt=%d", attempt + 1);
        if (!retryAllowed)
            throw ClipboardSnapshot::Failure(countUnknown ? ClipboardSnapshot::Failure::preserve
                                                          : ClipboardSnapshot::Failure::changed);
        retryAllowed = false;
        co_await m_services.clock.sleep(kPreparationRetryPause, stop);
    }
}

QCoro::Task<> TextInsertion::verifyTargetAndKeys(const InsertionTarget& target, std::stop_token stop)
{
    co_await verifyTarget(target, stop);
    if (keysHeld())
        throw InsertionError(InsertionError::keysHeld);
}

QCoro::Task<> TextInsertion::verifyTarget(const InsertionTarget& target, std::stop_token stop)
{
    if (target.isFieldMode()) {
        co_await blamingAKeyboardGrab([&] { return checkField(target, stop); });
        refuseWhileKeyboardGrabbed();
        checkPermission();
        co_return;
    }
    if (!isFrontmost(target.processID)) {
        qCInfo(lcInsertion, "paste skipped: %s is no longer in front", qUtf8Printable(target.name));
        throw InsertionError(InsertionError::notInFront, target.name);
    }
    if (m_services.workspace.isSecureInputEnabled())
        throw InsertionError(InsertionError::secureInput);
    if (co_await appFocusIsPassword(target.processID))
        throw InsertionError(InsertionError::passwordField);
    checkPermission();
}

// A window that grabs the keyboard, as a password prompt does, would take the keystroke instead of the field.
void TextInsertion::refuseWhileKeyboardGrabbed()
{
    if (m_services.workspace.isSecureInputEnabled())
        throw InsertionError(InsertionError::secureInput);
}

QCoro::Task<> TextInsertion::blamingAKeyboardGrab(std::function<QCoro::Task<>()> focusStep)
{
    // Some toolkits let the field lose its focus to the window that grabs the keyboard.
    std::exception_ptr focusLost;
    try {
        co_await focusStep();
    } catch (const InsertionError& error) {
        if (error.value() != InsertionError::fieldLost && error.value() != InsertionError::cannotReturn)
            throw;
        focusLost = std::current_exception();
    }
    if (focusLost) {
        refuseWhileKeyboardGrabbed();
        std::rethrow_exception(focusLost);
    }
}

void TextInsertion::checkPermission() const
{
    if (!m_services.accessibility.isTrusted() || !m_services.keySender.canPostEvents()) {
        qCCritical(lcInsertion, "paste blocked: accessibility or event posting permission unavailable");
        throw InsertionError(InsertionError::notPermitted);
    }
}

QCoro::Task<> TextInsertion::checkField(const InsertionTarget& target, std::stop_token stop)
{
    const FocusReading reading = co_await readSettledFocus(stop);
    if (target.field && reading.focus && reading.focus->processID == target.processID
        && reading.focus->element->isSameObject(*target.field)) {
        co_await checkSubrole(reading.focus->element);
        if (co_await takesNoText(reading.focus->element)) {
            qCInfo(lcInsertion, "field check failed: the field takes no typed text");
            throw InsertionError(InsertionError::notEditable);
        }
        co_return;
    }
    qCInfo(lcInsertion, "field check failed: the original field is not focused, status=%d", reading.status);
    throw InsertionError(InsertionError::fieldLost);
}

QCoro::Task<> TextInsertion::checkSubrole(AccessibleElement element)
{
    const auto subrole = co_await settledSubrole(std::move(element));
    if (subrole.status != ax::success && subrole.status != ax::noValue && subrole.status != ax::attributeUnsupported) {
        qCInfo(lcInsertion, "field check failed: subrole status=%d", subrole.status);
        throw InsertionError(InsertionError::fieldLost);
    }
    if (subrole.value == QLatin1String(ax::secureTextFieldSubrole))
        throw InsertionError(InsertionError::passwordField);
}

} // namespace murvel
