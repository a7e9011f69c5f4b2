#include "platform/qt/FileSettings.h"

#include "common/PrivateFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace murvel {

namespace {

QJsonValue encode(const QVariant& value);

QJsonObject tagged(const char* type, const QJsonValue& payload)
{
    return QJsonObject{{QStringLiteral("type"), QLatin1String(type)}, {QStringLiteral("value"), payload}};
}

QJsonValue encode(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return tagged("bool", value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
        return tagged("int", double(value.toLongLong()));
    case QMetaType::Double:
        return tagged("double", value.toDouble());
    case QMetaType::QString:
        return tagged("string", value.toString());
    case QMetaType::QStringList:
        return tagged("strings", QJsonArray::fromStringList(value.toStringList()));
    case QMetaType::QByteArray:
        return tagged("data", QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QVariantMap: {
        QJsonObject entries;
        const auto map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            entries.insert(it.key(), encode(it.value()));
        return tagged("dictionary", entries);
    }
    default:
        return QJsonValue::Undefined;
    }
}

// Anything not written by encode() reads as absent.
std::optional<QVariant> decode(const QJsonValue& json)
{
    const QJsonObject object = json.toObject();
    const QString type = object.value(QStringLiteral("type")).toString();
    const QJsonValue payload = object.value(QStringLiteral("value"));
    if (type == QLatin1String("bool") && payload.isBool())
        return QVariant(payload.toBool());
    if (type == QLatin1String("int") && payload.isDouble()) {
        // toInteger() gives 0 for fractions and for numbers beyond qint64: those read as absent.
        const qint64 whole = payload.toInteger();
        if (double(whole) != payload.toDouble())
            return std::nullopt;
        return QVariant(whole);
    }
    if (type == QLatin1String("double") && payload.isDouble())
        return QVariant(payload.toDouble());
    if (type == QLatin1String("string") && payload.isString())
        return QVariant(payload.toString());
    if (type == QLatin1String("strings") && payload.isArray()) {
        QStringList list;
        for (const auto& item : payload.toArray()) {
            if (!item.isString())
                return std::nullopt;
            list << item.toString();
        }
        return QVariant(list);
    }
    if (type == QLatin1String("data") && payload.isString()) {
        auto decoded = QByteArray::fromBase64Encoding(payload.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return QVariant(*decoded);
    }
    if (type == QLatin1String("dictionary") && payload.isObject()) {
        QVariantMap map;
        const QJsonObject entries = payload.toObject();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            auto entry = decode(it.value());
            if (!entry)
                return std::nullopt;
            map.insert(it.key(), *entry);
        }
        return QVariant(map);
    }
    return std::nullopt;
}

bool readJson(QIODevice& device, QSettings::SettingsMap& map)
{
    const auto document = QJsonDocument::fromJson(device.readAll());
    // A damaged file reads as empty rather than failing the whole application.
    const QJsonObject root = document.object();
    for (auto it = root.begin(); it != root.end(); ++it)
        map.insert(it.key(), it.value().toVariant());
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map)
{
    QJsonObject root;
    for (auto it = map.begin(); it != map.end(); ++it)
        root.insert(it.key(), QJsonValue::fromVariant(it.value()));
    return device.write(QJsonDocument(root).toJson()) >= 0;
}

QSettings::Format jsonFormat()
{
    static const QSettings::Format format = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return format;
}

QString standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Murvel/Murvel.json");
}

bool isReadable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    return bytes.trimmed().isEmpty() || QJsonDocument::fromJson(bytes).isObject();
}

// Readies the file and its folder, which holds nothing else of anyone's, before QSettings reads it. A
// damaged file is kept aside, not replaced by the next value written. The file is created private, and
// QSettings keeps the permissions of the file it replaces.
QString prepared(const QString& path)
{
    PrivateFile::makeOwnFolder(QFileInfo(path).absolutePath());
    if (QFileInfo::exists(path) && !isReadable(path))
        PrivateFile::keepAside(path, QDateTime::currentDateTimeUtc());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, PrivateFile::permissions))
        // Already there, perhaps from a version that left it readable by others.
        QFile::setPermissions(path, PrivateFile::permissions);
    return path;
}

} // namespace

FileSettings::FileSettings() : FileSettings(standardPath()) {}

FileSettings::FileSettings(const QString& path) : m_settings(prepared(path), jsonFormat()) {}

std::optional<QVariant> FileSettings::value(const QString& key) const
{
    if (!m_settings.contains(key))
        return std::nullopt;
    return decode(QJsonValue::fromVariant(m_settings.value(key)));
}

void FileSettings::setValue(const QString& key, const QVariant& value)
{
    const QJsonValue encoded = encode(value);
    Q_ASSERT_X(!encoded.isUndefined(), "FileSettings::setValue", "unsupported value type");
    if (!encoded.isUndefined())
        m_settings.setValue(key, encoded.toVariant());
}

void FileSettings::remove(const QString& key)
{
    m_settings.remove(key);
}

} // namespace murvel
