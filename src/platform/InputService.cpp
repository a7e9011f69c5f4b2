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

quint64 sideBitOfKey(quint32 virtualKeyCode)
{
    switch (virtualKeyCode) {
    case 0x3B:
        return leftControl;
    case 0x3E:
        return rightControl;
    case 0x3A:
        return leftOption;
    case 0x3D:
        return rightOption;
    case 0x38:
        return leftShift;
    case 0x3C:
        return rightShift;
    case 0x37:
        return leftCommand;
    case 0x36:
        return rightCommand;
    default:
        return 0;
    }
}

} // namespace murvel::ModifierFlag
