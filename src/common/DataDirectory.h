#pragma once

#include <QString>

namespace murvel {

// The application's own data folder: $XDG_DATA_HOME (or ~/.local/share) + "Murvel".
QString dataDirectory();

} // namespace murvel
