#pragma once

#include "platform/LoginItem.h"
#include "ui/Row.h"

#include <QString>
#include <optional>

class QCheckBox;

namespace murvel {

class AppModel;

// The switch that makes Murvel open at sign-in. It keeps its own copy of the login item's status,
// read again when it comes on screen, when the application becomes active and after every change, and
// a problem text that stays until a change succeeds or the status turns out different. GUI thread only.
class LoginItemRow : public Row {
    Q_OBJECT
public:
    // `hasSystemTray`: a launch at sign-in waits in the tray; without one it opens the window.
    static Row::Content contentFor(LoginItem::Status status, const std::optional<QString>& problem, bool isWelcomeStep,
                                   bool hasSystemTray);
    // What to do when the item could not be changed, for an item kept in `folder`.
    static QString failureText(const QString& folder);

    explicit LoginItemRow(LoginItem& item, bool isWelcomeStep = false, QWidget* parent = nullptr);

    LoginItem::Status status() const { return m_status; }
    const std::optional<QString>& problem() const { return m_problem; }
    QCheckBox* toggle() const { return m_toggle; }

    // The user set the switch.
    void setWanted(bool on);
    void refreshStatus();
    // Says what a launch at sign-in does on this desktop as the model's tray comes and goes.
    void followSystemTray(const AppModel& app);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void change(void (LoginItem::*operation)());
    void display();
    void setHasSystemTray(bool hasSystemTray);

    LoginItem& m_item;
    const bool m_isWelcomeStep;
    LoginItem::Status m_status;
    std::optional<QString> m_problem;
    bool m_hasSystemTray = true;
    QCheckBox* m_toggle;
};

} // namespace murvel
