#pragma once

#include "app/AppLanguage.h"
#include "ui/Row.h"

class QComboBox;

namespace murvel {

class Settings;

// The interface language: follow the system, Simplified Chinese or English. The choice is stored at
// once and takes effect at the next launch. GUI thread only.
class LanguageRow : public Row {
    Q_OBJECT
public:
    explicit LanguageRow(Settings& settings, QWidget* parent = nullptr);

    AppLanguage selection() const { return m_selection; }
    QComboBox* picker() const { return m_picker; }

    void choose(AppLanguage language);

private:
    Settings& m_settings;
    AppLanguage m_selection;
    QComboBox* m_picker;
};

} // namespace murvel
