#pragma once

#include <QtGlobal>

namespace murvel {

// Sends the paste keystroke to the application in front, as the user would type it.
class KeySender {
public:
    virtual ~KeySender() = default;

    // Whether this process may send key events at all.
    virtual bool canPostEvents() const = 0;

    // Sends the paste shortcut to the focused window of `processID`. False when it could not be sent,
    // for example because another application has the focus now. Delivery is never acknowledged.
    virtual bool postPaste(qint64 processID) = 0;
};

} // namespace murvel
