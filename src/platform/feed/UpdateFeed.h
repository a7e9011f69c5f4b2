#pragma once

#include "platform/UpdateFramework.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace murvel {

// The update feed: a JSON document served over HTTPS, signed beside it.
//
//   { "items": [ {
//       "version": "42",                 build number, compared with the running one (required)
//       "displayVersion": "1.3.0",       shown to the user (default: "version")
//       "critical": true,                until installed, dictation is blocked (default: false)
//       "informationOnly": false,        announces a release with nothing to install (default: false)
//       "url": "https://…/Murvel-1.3.0.deb",   the download: HTTPS, a .deb, .rpm, .tar.gz, .tar.xz or .zip
//       "length": 1234567,               bytes of the download
//       "signature": "<base64>"          Ed25519 signature of the download
//   } ] }
//
// "url", "length" and "signature" are required unless "informationOnly" is true. The feed's own signature,
// the base64 Ed25519 signature of the feed's bytes, is served at the feed's address + ".sig"; a build
// that carries a key reads no feed without it.
class UpdateFeed {
public:
    struct Release {
        UpdateItem item;
        std::int64_t length = 0;
        QByteArray signature;
        // What the download is called on disk, after the kind of file it is.
        QString fileName;
    };

    // A feed that does not follow the format above.
    class Malformed : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Throws Malformed. Every release gets the feed's signing status.
    static std::vector<Release> parse(const QByteArray& json, UpdateItem::SigningValidation validation);
    // The newest release newer than `runningVersion`.
    static std::optional<Release> newest(const std::vector<Release>& releases, const QString& runningVersion);
};

} // namespace murvel
