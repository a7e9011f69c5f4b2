#include "ui/StepButtonStyle.h"

#include "ui/Tint.h"

#include <QPushButton>

namespace murvel {
namespace {

const char* const prominentProperty = "murvelProminent";

QString prominentStyleSheet(const QPalette& palette)
{
    const QColor orange = colorOf(Tint::orange, palette);
    // Keyboard focus is a darker orange ring, in place of the style's own ring in the highlight colour.
    return QStringLiteral("QPushButton { background-color: %1; color: white; border: none; border-radius: 5px;"
                          " padding: 5px 14px; }"
                          "QPushButton:focus { border: 2px solid %2; padding: 3px 12px; }"
                          "QPushButton:pressed { background-color: %2; }"
                          "QPushButton:disabled { background-color: %3; color: rgba(255, 255, 255, 170); }")
        .arg(orange.name(), orange.darker(130).name(), orange.lighter(140).name());
}

} // namespace

void StepButtonStyle::applyTo(QPushButton& button) const
{
    if (button.property(prominentProperty) == QVariant(m_isProminent))
        return;
    button.setProperty(prominentProperty, m_isProminent);
    button.setStyleSheet(m_isProminent ? prominentStyleSheet(button.palette()) : QString());
}

bool StepButtonStyle::isProminent(const QPushButton& button)
{
    return button.property(prominentProperty).toBool();
}

} // namespace murvel
