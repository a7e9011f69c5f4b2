#pragma once

class QAbstractButton;

namespace murvel {

// Check boxes and radio buttons follow the user's changes through `toggled`, not `clicked`: a screen reader's
// toggle action changes the state without a click. The program shows a state through showChecked, which the
// `toggled` handlers then do not read as the user's choice.
namespace UserToggle {

void showChecked(QAbstractButton& button, bool checked);

} // namespace UserToggle
} // namespace murvel
