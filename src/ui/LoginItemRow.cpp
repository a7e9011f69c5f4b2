#include "ui/LoginItemRow.h"

#include "app/AppModel.h"
#include "common/MurvelError.h"
#include "ui/UserToggle.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>

namespace murvel {

Row::Content LoginItemRow::contentFor(LoginItem::Status status, const std::optional<QString>& problem, bool isWelcomeStep,
                                      bool hasSystemTray)
{
    const bool needsApproval = status == LoginItem::Status::requiresApproval;
    QString detail;
    if (problem)
        detail = *problem;
    else if (needsApproval)
        detail = tr("Allow Murvel in Login Items in Settings. Use this switch to go there.");
    else if (isWelcomeStep && hasSystemTray)
        detail = tr("Murvel waits in the system tray after you sign in. Without this, open Murvel yourself after "
                    "restarting your computer.");
    else if (isWelcomeStep)
        detail = tr("Murvel opens when you sign in. Without this, open Murvel yourself after restarting your computer.");
    else if (hasSystemTray)
        detail = tr("Keep Murvel in the system tray, ready when you sign in");
    else
        detail = tr("Open Murvel when you sign in");
    const Tint tint = problem || needsApproval ? Tint::orange : Tint::secondary;
    return {tr("Open at Login"), detail, QStringLiteral("power"), tint, 2, true};
}

QString LoginItemRow::failureText(const QString& folder)
{
    return tr("Couldn’t change this setting. Check that the folder %1 can be written, or add Murvel in your "
              "desktop’s startup applications.")
        .arg(folder);
}

LoginItemRow::LoginItemRow(LoginItem& item, bool isWelcomeStep, QWidget* parent)
    : Row(parent), m_item(item), m_isWelcomeStep(isWelcomeStep), m_status(item.status()), m_toggle(new QCheckBox(this))
{
    m_toggle->setAccessibleName(tr("Open at Login"));
    trailing()->addWidget(m_toggle);
    connect(m_toggle, &QCheckBox::toggled, this, &LoginItemRow::setWanted);
    // Approval given in the desktop's settings shows as soon as the user comes back.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshStatus();
    });
    display();
}

void LoginItemRow::setWanted(bool on)
{
    const bool enabled = m_status == LoginItem::Status::enabled;
    if (on == enabled) {
        refreshStatus();
    } else if (on && m_status == LoginItem::Status::requiresApproval) {
        m_problem.reset();
        m_item.openSettings();
        refreshStatus();
    } else {
        change(on ? &LoginItem::registerItem : &LoginItem::unregisterItem);
    }
    display(); // the switch shows the real state, whatever the change made of it
}

void LoginItemRow::change(void (LoginItem::*operation)())
{
    try {
        (m_item.*operation)();
        m_problem.reset();
    } catch (const MurvelError&) {
        m_problem = failureText(m_item.folder());
    }
    refreshStatus();
}

void LoginItemRow::refreshStatus()
{
    const LoginItem::Status status = m_item.status();
    if (status != m_status)
        m_problem.reset();
    m_status = status;
    display();
}

void LoginItemRow::followSystemTray(const AppModel& app)
{
    connect(&app, &AppModel::hasSystemTrayChanged, this, [this, &app] { setHasSystemTray(app.hasSystemTray()); });
    setHasSystemTray(app.hasSystemTray());
}

void LoginItemRow::setHasSystemTray(bool hasSystemTray)
{
    m_hasSystemTray = hasSystemTray;
    display();
}

void LoginItemRow::showEvent(QShowEvent* event)
{
    Row::showEvent(event);
    refreshStatus();
}

void LoginItemRow::display()
{
    setContent(contentFor(m_status, m_problem, m_isWelcomeStep, m_hasSystemTray));
    UserToggle::showChecked(*m_toggle, m_status == LoginItem::Status::enabled);
}

} // namespace murvel
