#include "support/DictationRig.h"

using namespace std::chrono_literals;

namespace murvel::test {

void enterPhase(DictationRig& rig, Dictation::Phase phase)
{
    switch (phase) {
    case Dictation::Phase::idle:
        return;
    case Dictation::Phase::recording:
        rig.start();
        rig.speak();
        return;
    case Dictation::Phase::finishing:
        rig.transcriber.answerInstantly(nullptr);
        rig.start();
        rig.speak();
        rig.dictation.finish();
        settle();
        return;
    case Dictation::Phase::cancelling:
        rig.start();
        rig.speak();
        rig.dictation.cancel(Dictation::Discard::cancelled);
        return;
    case Dictation::Phase::inserting:
        rig.insertion.holdPaste = true;
        rig.dictate();
        return;
    }
}

} // namespace murvel::test
