// The stored trigger: what reads back is written again unchanged.
#include "FuzzInput.h"

#include "shortcuts/DictationTrigger.h"

using namespace murvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto trigger = DictationTrigger::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (trigger) {
        FUZZ_CHECK(DictationTrigger::fromJson(trigger->toJson()) == trigger);
        trigger->description(nullptr);
    }
    return 0;
}
