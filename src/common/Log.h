#pragma once

#include <QLoggingCategory>

// Diagnostic categories. Dictated text and clipboard contents are never logged.
Q_DECLARE_LOGGING_CATEGORY(lcDictationState)
Q_DECLARE_LOGGING_CATEGORY(lcInsertion)
Q_DECLARE_LOGGING_CATEGORY(lcShortcuts)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
Q_DECLARE_LOGGING_CATEGORY(lcVoicePack)
