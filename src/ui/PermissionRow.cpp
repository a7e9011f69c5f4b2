#include "ui/PermissionRow.h"

#include "app/Permissions.h"
#include "ui/AllowedLabel.h"
#include "ui/StepButtonStyle.h"
#include "ui/StepIndicator.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace murvel {

PermissionRow::Appearance PermissionRow::appearance(const Grant& grant, std::optional<int> step, bool isCurrentStep)
{
    const StepIndicator indicator = StepIndicator::of(grant.symbol, step, isCurrentStep, grant.done);
    Appearance shown;
    shown.content = {grant.title, grant.detail, indicator.systemImage, indicator.tint, 2};
    if (grant.done) {
        // In the setup flow the checkmark already says it.
        shown.showsAllowed = !step;
    } else {
        shown.buttonTitle = grant.action;
        shown.isProminent = StepButtonStyle::forStep(step, isCurrentStep).isProminent();
    }
    return shown;
}

PermissionRow::PermissionRow(Permissions& permissions, std::optional<int> step, bool isCurrentStep, QWidget* parent)
    : Row(parent), m_permissions(permissions), m_step(step), m_isCurrentStep(isCurrentStep),
      m_allowed(new AllowedLabel(this)), m_button(new QPushButton(this))
{
    trailing()->addWidget(m_allowed);
    trailing()->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, [this] { act(); });
    connect(&permissions, &Permissions::microphoneStatusChanged, this, &PermissionRow::refresh);
    connect(&permissions, &Permissions::accessibilityGrantedChanged, this, &PermissionRow::refresh);
}

void PermissionRow::refresh()
{
    const Appearance shown = appearance(grant(), m_step, m_isCurrentStep);
    setContent(shown.content);
    m_allowed->setVisible(shown.showsAllowed);
    m_button->setVisible(shown.buttonTitle.has_value());
    m_button->setText(shown.buttonTitle.value_or(QString()));
    StepButtonStyle(shown.isProminent).applyTo(*m_button);
}

} // namespace murvel
