#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>

namespace murvel::test {

// Toggles `button` as a screen reader does, through its accessible toggle action (what the AT-SPI bridge
// calls), which changes the state without a click. False when the button offers no such action.
inline bool toggleAsScreenReader(QAbstractButton& button)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
    QAccessibleActionInterface* actions = accessible ? accessible->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(QAccessibleActionInterface::toggleAction()))
        return false;
    actions->doAction(QAccessibleActionInterface::toggleAction());
    return true;
}

} // namespace murvel::test
