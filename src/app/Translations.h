#pragma once

#include <QLocale>

namespace murvel {

class Settings;

// The interface language: the override chosen in the settings (AppLanguage), else the language of `system`.
// Only English and Simplified Chinese exist: any other language reads as English, in the system's region.
QLocale interfaceLocale(const Settings& settings, const QLocale& system = QLocale::system());

// Speaks `locale` throughout the running application: loads the application's and Qt's own translations for
// it, and makes it the default locale, so dates, numbers and sizes are written in the language of the words
// around them.
void useInterfaceLocale(const QLocale& locale);

} // namespace murvel
