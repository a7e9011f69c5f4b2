#pragma once

#include "common/AsyncEvent.h"
#include "common/Clock.h"
#include "dictation/ClipboardSnapshot.h"
#include "dictation/InsertionService.h"
#include "dictation/InsertionTarget.h"
#include "platform/Workspace.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace murvel {

class Accessibility;
class InputService;
class KeySender;
class Pasteboard;

// Finds where a dictation's words go and delivers them there. One per dictation session, on the GUI thread.
class TextInsertion final : public InsertionService {
public:
    struct Services {
        Accessibility& accessibility;
        Workspace& workspace;
        Clock& clock;
        Pasteboard& pasteboard;
        Pasteboard& primarySelection;
        KeySender& keySender;
        InputService& input;
    };

    struct Focus {
        qint64 processID = 0;
        AccessibleElement element;
    };
    // One reading of the desktop-wide keyboard focus.
    struct FocusReading {
        std::optional<Focus> focus; // only when an element inside a window has the focus
        int status = 0;
        bool focusedContainer = false; // a window or the application itself has the focus
    };

    explicit TextInsertion(Services services);

    // Starts looking for the destination at once: the frontmost application is taken before this returns and
    // the first focus reading is under way. Never throws; a stopped search answers no target.
    QCoro::Task<std::optional<InsertionTarget>> captureTarget(std::stop_token stop) override;

    QCoro::Task<FocusReading> readFocus();
    // The focus, read again a few times while the application is too busy to tell.
    QCoro::Task<FocusReading> readSettledFocus(std::stop_token stop);
    // The element's subrole, asked again a few times while the application is too busy to answer.
    QCoro::Task<AXReply<QString>> settledSubrole(AccessibleElement element);
    QCoro::Task<bool> isPasswordField(AccessibleElement element);
    // Whether the element clearly takes no typed text (a read-only field): then it is no text field.
    QCoro::Task<bool> takesNoText(AccessibleElement element);
    QCoro::Task<bool> appFocusIsPassword(qint64 processID);

    // Pastes `text` into the target. True when the words stay on the clipboard; false when the previous
    // clipboard will be put back shortly (`onRestoreFailure` hears, at most once, if that fails).
    // `setWaitingForKeys(true)` is called while the paste waits for held modifier keys.
    // Throws InsertionError, ClipboardSnapshot::Failure (write, restore) or Cancelled.
    QCoro::Task<bool> insert(QString text, InsertionTarget target, std::function<void(QString)> onRestoreFailure,
                             std::function<void(bool)> setWaitingForKeys, std::stop_token stop) override;
    // Whether the previous clipboard is still to be put back.
    bool isRestoring() const override;
    QCoro::Task<> waitForRestoration() override;

private:
    // A pending restoration of the user's clipboard; it outlives this object if need be.
    struct Restoration {
        AsyncEvent finished;
    };
    // The words on the clipboard and the keystroke posted.
    struct Paste {
        qint64 written = 0; // the clipboard's change count after the write
        Clock::Duration at{};
    };
    QCoro::Task<std::optional<InsertionTarget>> findTarget(Workspace::FrontmostReading front, qint64 ownProcessID,
                                                           std::stop_token stop);
    // Learns the application in front if `frontmost` has not named it yet.
    QCoro::Task<FocusReading> rereadWhileTransient(FocusReading reading, Workspace::FrontmostReading& frontmost,
                                                   qint64 ownProcessID, int& reads, std::stop_token stop);
    static QString displayName(const RunningApplication& application);

    bool keysHeld() const;
    bool isFrontmost(qint64 processID);
    QCoro::Task<> waitForKeys(const std::function<void(bool)>& setWaitingForKeys, std::stop_token stop);
    QCoro::Task<> returnToField(const InsertionTarget& target, std::stop_token stop);
    Pasteboard& selectionOf(const InsertionTarget& target) const;
    QCoro::Task<ClipboardSnapshot> prepareClipboard(Pasteboard& board, const InsertionTarget& target, std::stop_token stop);
    QCoro::Task<> verifyTarget(const InsertionTarget& target, std::stop_token stop);
    QCoro::Task<> verifyTargetAndKeys(const InsertionTarget& target, std::stop_token stop);
    QCoro::Task<> checkField(const InsertionTarget& target, std::stop_token stop);
    void refuseWhileKeyboardGrabbed();
    // Runs a step that brings back or checks the field; a field it finds out of reach while another client
    // grabs the keyboard is the grab's doing, and fails as secure input.
    QCoro::Task<> blamingAKeyboardGrab(std::function<QCoro::Task<>()> focusStep);
    QCoro::Task<> checkSubrole(AccessibleElement element);
    void checkPermission() const;
    QCoro::Task<> raiseApp(const InsertionTarget& target);
    QCoro::Task<bool> isFieldFocused(const InsertionTarget& target, std::stop_token stop);
    QCoro::Task<bool> refocusField(const InsertionTarget& target);
    // Drops the snapshot when the clipboard changed before the write.
    Paste writeWithSnapshot(Pasteboard& board, const QString& text, const InsertionTarget& target,
                            std::optional<ClipboardSnapshot>& snapshot);
    Paste writeWithoutSnapshot(Pasteboard& board, const QString& text, const InsertionTarget& target);
    // Writes the words and answers the change count after the write. Throws write, or restore when a write that
    // may still land could not be undone with the snapshot.
    static qint64 writeWords(Pasteboard& board, const PasteboardItem& item,
                             const std::optional<ClipboardSnapshot>& snapshot);
    // Whether the clipboard still holds the words written at `written`; absent when that cannot be learnt.
    static std::optional<bool> holdsWords(Pasteboard& board, qint64 written);
    // Waits, up to the restore limit, until the target reads the words; a target that never does, or of which
    // it cannot be told, has taken nothing, and the snapshot goes back at once. Throws
    // InsertionError::pasteNotTaken then.
    QCoro::Task<> awaitTaken(Pasteboard& board, const InsertionTarget& target, const Paste& paste,
                             const ClipboardSnapshot* snapshot, std::stop_token stop);
    void postPaste(Pasteboard& board, const InsertionTarget& target, const std::optional<ClipboardSnapshot>& snapshot,
                   qint64 written);
    static QCoro::Task<> restoreLater(Pasteboard& pasteboard, Clock& clock, Paste paste, ClipboardSnapshot snapshot,
                                      std::function<void(QString)> onRestoreFailure,
                                      std::shared_ptr<Restoration> restoration);

    Services m_services;
    std::shared_ptr<Restoration> m_restoration; // the latest; finished once it has run
};

} // namespace murvel
