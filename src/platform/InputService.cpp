#include "platform/InputService.h"

namespace murvel::ModifierFlag {

quint64 withSideIndependentBits(quint64 sided)
{
    quint64 flags = sided;
    if (sided & (leftShift | rightShift))
        flags |= shift;
    if (sided & (leftControl | rightControl))
        flags |= control;
    if (sided & (leftOption | rightOption))
        flags |= option;
    if (sided & (leftCommand | rightCommand))
        flags |= command;
    return flags;
}

} // namespace murvel::ModifierFlag
