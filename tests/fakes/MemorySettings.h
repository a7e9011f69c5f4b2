#pragma once

#include "platform/Settings.h"

#include <QHash>

namespace murvel::test {

// User defaults held in memory.
class MemorySettings final : public Settings {
public:
    std::optional<QVariant> value(const QString& key) const override
    {
        auto it = m_values.find(key);
        if (it == m_values.end())
            return std::nullopt;
        return *it;
    }
    void setValue(const QString& key, const QVariant& value) override { m_values.insert(key, value); }
    void remove(const QString& key) override { m_values.remove(key); }

private:
    QHash<QString, QVariant> m_values;
};

} // namespace murvel::test
