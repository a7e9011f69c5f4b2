#pragma once

#include "platform/LoginItem.h"
#include "ui/Row.h"

#include <QString>
#include <optional>

class QCheckBox;

namespace murvel {

// The switch that makes Murvel open at sign-in. It keeps its own copy of the login item's status,
// read again when it comes on screen, when the application becomes active and after every change, and
// a problem text that stays until a change succeeds or the status turns out different. GUI thread only.
class LoginItemRow : public Row {
    Q_OBJECT
public:
    static Row::Content contentFor(LoginItem::Status status, const std::optional<QString>& problem, bool isWelcomeStep);
    // What to do when the item could not be changed, for an item kept in `folder`.
    static QString failureText(const QString& folder);

    explicit LoginItemRow(LoginItem& item, bool isWelcomeStep = false, QWidget* parent = nullptr);

    LoginItem::Status status() const { return m_status; }
    const std::optional<QString>& problem() const { return m_problem; }
    QCheckBox* toggle() const { return m_toggle; }

    // The user set the switch.
    void setWanted(bool on);
    void refreshStatus();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void change(void (LoginItem::*operation)());
    void display();

    LoginItem& m_item;
    const bool m_isWelcomeStep;
    LoginItem::Status m_status;
    std::optional<QString> m_problem;
    QCheckBox* m_toggle;
};

} // namespace murvel
