#pragma once

#include "platform/Pasteboard.h"

#include <QString>

namespace murvel::test {

// The text of the first item on `pasteboard`, read as another program would (bounded); empty when it
// holds none.
QString clipboardText(Pasteboard& pasteboard);

} // namespace murvel::test
