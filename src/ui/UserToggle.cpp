#include "ui/UserToggle.h"

#include <QAbstractButton>
#include <QSignalBlocker>

namespace murvel::UserToggle {

void showChecked(QAbstractButton& button, bool checked)
{
    const QSignalBlocker quiet(button);
    button.setChecked(checked);
}

} // namespace murvel::UserToggle
