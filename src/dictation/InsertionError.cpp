#include "dictation/InsertionError.h"

#include <QCoreApplication>

namespace murvel {

QString InsertionError::errorDescription() const
{
    switch (m_value) {
    case notInFront:
        return QCoreApplication::translate("InsertionError", "%1 is no longer in front.").arg(m_name);
    case appQuit:
        return QCoreApplication::translate("InsertionError", "%1 has quit.").arg(m_name);
    case cannotReturn:
        return QCoreApplication::translate("InsertionError", "Couldn’t return to %1.").arg(m_name);
    case keysHeld:
        return QCoreApplication::translate("InsertionError", "The shortcut keys were still held down.");
    case fieldLost:
        return QCoreApplication::translate("InsertionError", "Couldn’t return to the original text field.");
    case passwordField:
        return QCoreApplication::translate("InsertionError",
                                           "The cursor is in a password field, so nothing was inserted.");
    case secureInput:
        return QCoreApplication::translate("InsertionError",
                                           "The system’s secure input is on, usually while a password is being typed.");
    case notPermitted:
        return QCoreApplication::translate(
            "InsertionError", "Couldn’t insert your words. Check Murvel’s Accessibility permission in Settings.");
    case pasteUnavailable:
    case pasteNotTaken:
        return QCoreApplication::translate("InsertionError", "Couldn’t paste your words.");
    case notEditable:
        return QCoreApplication::translate("InsertionError", "No text field to type into was found.");
    }
    return {};
}

const char* InsertionError::what() const noexcept
{
    switch (m_value) {
    case notInFront:
        return "notInFront";
    case appQuit:
        return "appQuit";
    case cannotReturn:
        return "cannotReturn";
    case keysHeld:
        return "keysHeld";
    case fieldLost:
        return "fieldLost";
    case passwordField:
        return "passwordField";
    case secureInput:
        return "secureInput";
    case notPermitted:
        return "notPermitted";
    case pasteUnavailable:
        return "pasteUnavailable";
    case notEditable:
        return "notEditable";
    case pasteNotTaken:
        return "pasteNotTaken";
    }
    return "";
}

} // namespace murvel
