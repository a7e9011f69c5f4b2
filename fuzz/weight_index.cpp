// model.safetensors.index.json, then NUL, then the bytes of its one shard, model-00001-of-00001.safetensors.
#include "FuzzInput.h"

#include "asr/SpeechModelRuntime.h"
#include "asr/TensorStore.h"

using namespace murvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto input = fuzz::parts(fuzz::text(data, size), 2);
    fuzz::write(asr::TensorStore::indexFileName, input[0]);
    fuzz::write("model-00001-of-00001.safetensors", input[1]);
    try {
        const asr::TensorStore store(fuzz::scratchFolder());
        for (const auto& shard : store.shards())
            for (const auto& [name, tensor] : shard->tensors())
                FUZZ_CHECK(store.find(name) == nullptr || &store.tensor(name) == store.find(name));
    } catch (const asr::LoadError&) {
    }
    return 0;
}
