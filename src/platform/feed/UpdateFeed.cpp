#include "platform/feed/UpdateFeed.h"

#include "platform/VersionComparator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <array>
#include <cmath>

namespace murvel {

namespace {

// Kinds of download the desktop opens with a package or archive tool, never runs.
constexpr std::array<const char*, 5> downloadSuffixes{".deb", ".rpm", ".tar.gz", ".tar.xz", ".zip"};

[[noreturn]] void malformed(const char* why) { throw UpdateFeed::Malformed(why); }

QString requiredString(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString() || value.toString().isEmpty())
        malformed("a required text is missing");
    return value.toString();
}

bool optionalBool(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return false;
    if (!value.isBool())
        malformed("a flag is not true or false");
    return value.toBool();
}

std::int64_t requiredLength(const QJsonObject& object)
{
    const QJsonValue value = object.value(QLatin1String("length"));
    const double length = value.toDouble(-1);
    if (!value.isDouble() || length < 0 || length != std::floor(length) || length > 9.0e15)
        malformed("the length is not a byte count");
    return static_cast<std::int64_t>(length);
}

QString fileNameFor(const QUrl& url)
{
    const QString path = url.path();
    for (const char* suffix : downloadSuffixes)
        if (path.endsWith(QLatin1String(suffix)))
            return QStringLiteral("Murvel-update") + QLatin1String(suffix);
    malformed("the download is not a package or an archive");
}

UpdateFeed::Release parseRelease(const QJsonValue& value, UpdateItem::SigningValidation validation)
{
    if (!value.isObject())
        malformed("an item is not an object");
    const QJsonObject object = value.toObject();
    UpdateFeed::Release release;
    UpdateItem& item = release.item;
    item.signingValidation = validation;
    item.versionString = requiredString(object, "version");
    item.displayVersionString = object.contains(QLatin1String("displayVersion"))
        ? requiredString(object, "displayVersion")
        : item.versionString;
    item.isCritical = optionalBool(object, "critical");
    item.isInformationOnly = optionalBool(object, "informationOnly");
    if (item.isInformationOnly)
        return release;

    const QUrl url(requiredString(object, "url"), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        malformed("the download is not an HTTPS address");
    item.fileUrl = url;
    release.fileName = fileNameFor(url);
    release.length = requiredLength(object);
    release.signature = requiredString(object, "signature").toLatin1();
    return release;
}

} // namespace

std::vector<UpdateFeed::Release> UpdateFeed::parse(const QByteArray& json, UpdateItem::SigningValidation validation)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        malformed("the feed is not a JSON object");
    const QJsonValue items = document.object().value(QLatin1String("items"));
    if (!items.isArray())
        malformed("the feed has no list of items");
    std::vector<Release> releases;
    for (const QJsonValue& item : items.toArray())
        releases.push_back(parseRelease(item, validation));
    return releases;
}

std::optional<UpdateFeed::Release> UpdateFeed::newest(const std::vector<Release>& releases,
                                                      const QString& runningVersion)
{
    std::optional<Release> newest;
    for (const Release& release : releases) {
        const QString& version = release.item.versionString;
        if (VersionComparator::compare(version, runningVersion) <= 0)
            continue;
        if (!newest || VersionComparator::compare(version, newest->item.versionString) > 0)
            newest = release;
    }
    return newest;
}

} // namespace murvel
