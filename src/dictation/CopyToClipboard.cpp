#include "dictation/CopyToClipboard.h"

namespace murvel {

bool copyToClipboard(Pasteboard& pasteboard, const QString& text)
{
    if (text.isEmpty())
        return false;
    PasteboardItem item;
    item.setString(text);
    return bool(pasteboard.writeItems({item}));
}

} // namespace murvel
