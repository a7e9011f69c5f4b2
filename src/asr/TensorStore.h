#pragma once

#include "asr/SafeTensorsFile.h"

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace murvel::asr {

// The weights of a voice pack directory: model.safetensors.index.json names the shard of every tensor
// (without an index, model.safetensors alone). Errors name the file at fault.
class TensorStore {
public:
    static constexpr std::string_view indexFileName = "model.safetensors.index.json";
    static constexpr std::string_view singleFileName = "model.safetensors";

    explicit TensorStore(const std::filesystem::path& directory);

    const std::vector<std::unique_ptr<SafeTensorsFile>>& shards() const { return shards_; }

    const TensorView* find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // Every tensor whose name ends with `suffix`.
    std::vector<const TensorView*> tensorsEndingWith(std::string_view suffix) const;
    // Throw LoadError (naming the shard, or the single file) when absent or of another dtype or shape.
    const TensorView& tensor(std::string_view name) const;
    const TensorView& tensor(std::string_view name, std::initializer_list<DType> dtypes,
                             std::span<const int64_t> shape) const;
    const TensorView& tensor(std::string_view name, std::initializer_list<DType> dtypes,
                             std::initializer_list<int64_t> shape) const;

private:
    void openIndexed(const std::filesystem::path& directory);
    const SafeTensorsFile& fileFor(std::string_view name) const;

    std::vector<std::unique_ptr<SafeTensorsFile>> shards_;
    std::map<std::string, const SafeTensorsFile*, std::less<>> owner_;
};

} // namespace murvel::asr
