#pragma once

#include "voicepack/VoicePack.h"

namespace murvel::test {

// Runs the pack's look at the disk to its end; false when it did not end in time.
bool refreshVoicePack(VoicePack& pack);
// Runs the event loop until the pack is in `phase`, then lets what that posted run; false on time-out.
bool waitForVoicePackPhase(VoicePack& pack, VoicePack::Phase phase);

} // namespace murvel::test
