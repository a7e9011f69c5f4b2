#pragma once

#include "voicepack/ModelFile.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <vector>

namespace murvel {

// A pinned model repository on the model hub and every file of it.
struct QwenModel {
    // Owner and name separated by "/".
    QString repository;
    // The pinned commit, 40 lowercase hexadecimal digits.
    QString revision;
    // In the order in which they are verified and downloaded.
    std::vector<ModelFile> files;

    qint64 totalBytes() const;

    // Base URLs to which a file name is appended: the primary hub at the pinned revision, then
    // the mirror at the head of its "master" branch.
    QList<QUrl> sources() const;

    // <data directory>/Models/<repositoryName>/<revision>, without a trailing slash.
    QString defaultDirectory() const;

    // The last non-empty "/"-separated component of the repository, or the whole repository
    // text when it has none.
    QString repositoryName() const;

    // Whether the repository name, the revision and every file name are each one ordinary path
    // component, so the pack directory, its files and the folder removed with it all stay inside
    // the models folder.
    bool hasSafePaths() const;

    friend bool operator==(const QwenModel&, const QwenModel&) = default;
};

} // namespace murvel
