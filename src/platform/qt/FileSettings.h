#pragma once

#include "platform/Settings.h"

#include <QSettings>

namespace murvel {

// The user defaults on disk: a QSettings file in a JSON format of ours that records each value's
// type, so booleans, string lists, data and dictionaries read back as they were written.
class FileSettings final : public Settings {
public:
    // The standard location, ~/.config/Murvel/Murvel.json.
    FileSettings();
    explicit FileSettings(const QString& path);

    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

    // Writes pending changes now (they are also written on destruction).
    void sync() { m_settings.sync(); }

private:
    mutable QSettings m_settings;
};

} // namespace murvel
