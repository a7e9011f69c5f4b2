#pragma once

#include <QLocale>

namespace murvel {

class Settings;

// The interface language: the override chosen in the settings (AppLanguage), else the system's. Only English
// and Simplified Chinese exist.
QLocale interfaceLocale(const Settings& settings);

// Loads the application's and Qt's own translations for `locale` into the running application.
void installTranslations(const QLocale& locale);

} // namespace murvel
