#include "asr/TensorStore.h"

#include "asr/JsonDocument.h"
#include "asr/SpeechModelRuntime.h"

namespace murvel::asr {

namespace {

// Shard names come from a downloaded file: accept plain names in the pack directory only.
bool isPlainShardName(std::string_view name)
{
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos
        && name != "." && name != ".." && name.ends_with(".safetensors");
}

} // namespace

TensorStore::TensorStore(const std::filesystem::path& directory)
{
    if (std::filesystem::exists(directory / indexFileName)) {
        openIndexed(directory);
        return;
    }
    shards_.push_back(std::make_unique<SafeTensorsFile>(directory / singleFileName));
    for (const auto& [name, view] : shards_.front()->tensors())
        owner_.emplace(name, shards_.front().get());
}

void TensorStore::openIndexed(const std::filesystem::path& directory)
{
    const auto document = JsonDocument::load(directory / indexFileName);
    const auto root = document.object(document.root(), "");
    const auto weightMap = document.objectMember(root, "weight_map", "");
    std::map<std::string, const SafeTensorsFile*, std::less<>> byFileName;
    for (const auto entry : weightMap) {
        std::string_view shardName;
        if (entry.value.get_string().get(shardName) != simdjson::SUCCESS)
            document.fail("weight_map." + std::string(entry.key) + " is not a file name");
        if (!isPlainShardName(shardName))
            document.fail("weight_map names an unacceptable file " + std::string(shardName));
        auto shard = byFileName.find(shardName);
        if (shard == byFileName.end()) {
            shards_.push_back(std::make_unique<SafeTensorsFile>(directory / shardName));
            shard = byFileName.emplace(std::string(shardName), shards_.back().get()).first;
        }
        if (shard->second->find(entry.key) == nullptr)
            throw LoadError(std::string(shardName) + ": tensor " + std::string(entry.key)
                            + " listed in the index is missing");
        owner_.emplace(std::string(entry.key), shard->second);
    }
    if (shards_.empty())
        document.fail("weight_map is empty");
}

const TensorView* TensorStore::find(std::string_view name) const
{
    const auto found = owner_.find(name);
    return found == owner_.end() ? nullptr : found->second->find(name);
}

std::vector<const TensorView*> TensorStore::tensorsEndingWith(std::string_view suffix) const
{
    std::vector<const TensorView*> found;
    for (const auto& [name, shard] : owner_)
        if (name.ends_with(suffix))
            found.push_back(shard->find(name));
    return found;
}

const SafeTensorsFile& TensorStore::fileFor(std::string_view name) const
{
    const auto found = owner_.find(name);
    if (found != owner_.end())
        return *found->second;
    return *shards_.front();
}

const TensorView& TensorStore::tensor(std::string_view name) const
{
    return fileFor(name).tensor(name);
}

const TensorView& TensorStore::tensor(std::string_view name, std::initializer_list<DType> dtypes,
                                      std::span<const int64_t> shape) const
{
    return fileFor(name).tensor(name, dtypes, shape);
}

const TensorView& TensorStore::tensor(std::string_view name, std::initializer_list<DType> dtypes,
                                      std::initializer_list<int64_t> shape) const
{
    return fileFor(name).tensor(name, dtypes, shape);
}

} // namespace murvel::asr
