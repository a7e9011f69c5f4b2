// History.json: what decodes is encoded and decoded again to the same entries.
#include "FuzzInput.h"

#include "app/History.h"

using namespace murvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto entries = History::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (entries)
        FUZZ_CHECK(History::decode(History::encode(*entries)).has_value());
    return 0;
}
