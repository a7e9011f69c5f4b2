#include "platform/AudioInputEngine.h"

#include <QCoreApplication>

namespace murvel {

MurvelError unusableMicrophoneError()
{
    return MurvelError::message(QCoreApplication::translate(
        "AudioInputEngine", "Couldn’t use this microphone. Check your sound input device."));
}

} // namespace murvel
