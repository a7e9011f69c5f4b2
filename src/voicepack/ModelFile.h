#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace murvel {

// One file of a model: the same name in the repository and in the pack directory.
struct ModelFile {
    QString name;
    qint64 bytes = 0;
    // 64 lowercase hexadecimal digits; without one, a file of the right size counts as valid.
    std::optional<QString> sha256;

    friend bool operator==(const ModelFile&, const ModelFile&) = default;
};

} // namespace murvel
