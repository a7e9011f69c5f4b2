// A safetensors file: the header against the file size, then every float tensor read out.
#include "FuzzInput.h"

#include "asr/SafeTensorsFile.h"
#include "asr/SpeechModelRuntime.h"

using namespace murvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const asr::SafeTensorsFile file(fuzz::write("model.safetensors", fuzz::text(data, size)));
        for (const auto& [name, tensor] : file.tensors()) {
            FUZZ_CHECK(tensor.bytes.size() == std::size_t(tensor.elementCount()) * asr::dtypeSize(tensor.dtype));
            if (tensor.dtype != asr::DType::U32)
                FUZZ_CHECK(asr::toFloats(tensor).size() == std::size_t(tensor.elementCount()));
        }
    } catch (const asr::LoadError&) {
    }
    return 0;
}
