#pragma once

#include <QString>

namespace murvel {

// User-perceived characters (grapheme clusters), as a person counting them would.
qsizetype characterCount(const QString& text);

} // namespace murvel
