#include "common/Log.h"

Q_LOGGING_CATEGORY(lcDictationState, "murvel.dictation-state")
Q_LOGGING_CATEGORY(lcInsertion, "murvel.insertion")
Q_LOGGING_CATEGORY(lcShortcuts, "murvel.shortcuts")
Q_LOGGING_CATEGORY(lcStorage, "murvel.storage")
Q_LOGGING_CATEGORY(lcVoicePack, "murvel.voice-pack")
