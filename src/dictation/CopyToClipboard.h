#pragma once

#include "platform/Pasteboard.h"

#include <QString>

namespace murvel {

// Puts `text` on the clipboard as plain text, to stay there. An empty text is refused and the
// clipboard is left alone. The new contents are ready before the old ones are replaced, so a
// failed write leaves the clipboard as it was. Answers whether the text is on the clipboard.
bool copyToClipboard(Pasteboard& pasteboard, const QString& text);

} // namespace murvel
