#pragma once

#include "platform/Accessibility.h"
#include "platform/KeySender.h"

#include <QString>

namespace murvel {

// Where the words of a dictation go: a focused field of an application, or only the application.
struct InsertionTarget {
    qint64 processID = 0;
    QString name;
    AccessibleElement field; // null in application mode
    bool isPassword = false;
    PasteKeys paste; // how the application pastes

    bool isFieldMode() const { return field != nullptr; }
};

} // namespace murvel
