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

// Sends the paste keystroke to the application in front, as the user would type it.
class KeySender {
public:
    virtual ~KeySender() = default;

    // Whether this process may send key events at all.
    virtual bool canPostEvents() const = 0;

    // The keystroke that postPaste sends to `processID`.
    virtual PasteKeys pasteKeys(qint64 processID) const = 0;

    // Sends the paste shortcut to the focused window of `processID`. False when it could not be sent,
    // for example because another application has the focus now. Delivery is never acknowledged.
    virtual bool postPaste(qint64 processID) = 0;
};

} // namespace murvel
