#pragma once

#include <QString>
#include <QtGlobal>

namespace murvel {

// The keystroke that pastes in an application, and the selection it pastes from.
struct PasteKeys {
    enum class Source { clipboard, primarySelection };
    Source source = Source::clipboard;
    QString name = QStringLiteral("Ctrl+V"); // as the user reads it

    bool operator==(const PasteKeys&) const = default;
};

// What became of a paste keystroke.
enum class PasteResult {
    sent,
    notSent,         // another window has the keyboard focus now, or the keystroke cannot be made
    keyboardGrabbed, // another client holds the whole keyboard, as a password prompt does
    keysHeld,        // modifier keys are down that would turn the keystroke into another one
};

// Sends the paste keystroke to the application in front, as the user would type it.
class KeySender {
public:
    virtual ~KeySender() = default;

    // Whether this process may send key events at all.
    virtual bool canPostEvents() const = 0;

    // The keystroke that postPaste sends to `processID`.
    virtual PasteKeys pasteKeys(qint64 processID) const = 0;

    // Sends the paste shortcut to the focused window of `processID`, unless the focus, a grab or held keys
    // would take it elsewhere or change it. Delivery is never acknowledged.
    virtual PasteResult postPaste(qint64 processID) = 0;
};

} // namespace murvel
