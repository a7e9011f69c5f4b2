#pragma once

#include "asr/Tokenizer.h"

#include <filesystem>

namespace murvel::asr {

// The prompt is rendered in code and decoding stops at <|im_end|> or <|endoftext|>. A pack whose
// chat_template.json or generation_config.json says otherwise would be transcribed wrongly without
// any error, so both files, when present, are checked against those assumptions (LoadError naming
// the file otherwise).
void checkGenerationFiles(const std::filesystem::path& directory, const Tokenizer& tokenizer);

} // namespace murvel::asr
