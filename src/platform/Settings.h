#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace murvel {

// The user defaults: named values that keep their type across a restart. A value stored with
// another type than the one asked for reads as absent.
class Settings {
public:
    virtual ~Settings() = default;

    virtual std::optional<QVariant> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;

    bool contains(const QString& key) const { return value(key).has_value(); }

    std::optional<bool> boolValue(const QString& key) const { return typed<bool>(key, QMetaType::Bool); }
    std::optional<QString> stringValue(const QString& key) const { return typed<QString>(key, QMetaType::QString); }
    std::optional<QStringList> stringListValue(const QString& key) const
    {
        return typed<QStringList>(key, QMetaType::QStringList);
    }
    std::optional<QByteArray> dataValue(const QString& key) const { return typed<QByteArray>(key, QMetaType::QByteArray); }
    std::optional<QVariantMap> dictionaryValue(const QString& key) const
    {
        return typed<QVariantMap>(key, QMetaType::QVariantMap);
    }

private:
    template <typename T>
    std::optional<T> typed(const QString& key, QMetaType::Type type) const
    {
        auto stored = value(key);
        if (!stored || stored->typeId() != type)
            return std::nullopt;
        return stored->value<T>();
    }
};

} // namespace murvel
