#pragma once

#include "ui/Row.h"

#include <QString>
#include <optional>

class QPushButton;

namespace murvel {

class AllowedLabel;
class Permissions;

// A row for one grant dictation needs: a settings row, or a numbered step of the setup flow. Once the
// grant is there it says so ("Allowed" in settings, the checkmark in the flow); until then it offers
// the one button that asks for it. Redraws whenever the permissions change.
class PermissionRow : public Row {
    Q_OBJECT
public:
    // The grant as the row describes it.
    struct Grant {
        QString title;
        QString detail;
        QString symbol;
        bool done = false;
        QString action; // the button's title while not done
    };

    struct Appearance {
        Row::Content content;
        bool showsAllowed = false;
        std::optional<QString> buttonTitle;
        bool isProminent = false;
        bool operator==(const Appearance&) const = default;
    };
    static Appearance appearance(const Grant& grant, std::optional<int> step, bool isCurrentStep);

    QPushButton* button() const { return m_button; }
    AllowedLabel* allowedLabel() const { return m_allowed; }

protected:
    PermissionRow(Permissions& permissions, std::optional<int> step, bool isCurrentStep, QWidget* parent);

    // The grant as the permissions have it now.
    virtual Grant grant() const = 0;
    virtual void act() = 0;
    // Derived rows call it once they are built.
    void refresh();

    Permissions& m_permissions;
    const std::optional<int> m_step;
    const bool m_isCurrentStep;

private:
    AllowedLabel* m_allowed;
    QPushButton* m_button;
};

} // namespace murvel
