#include "ui/SettingsPane.h"

#include "BuildConfig.h"
#include "app/AppUpdater.h"
#include "app/History.h"
#include "ui/Appearance.h"
#include "ui/DestructiveConfirmation.h"
#include "ui/FormSection.h"
#include "ui/FreeMemoryRow.h"
#include "ui/LanguageRow.h"
#include "ui/LoginItemRow.h"
#include "ui/Row.h"
#include "ui/ShortcutRow.h"
#include "ui/UserToggle.h"
#include "ui/VoicePackRow.h"
#include "ui/VoicePackSizeRow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace murvel {
namespace {

// A row whose control is a switch at its trailing edge.
QCheckBox* addToggle(Row& row)
{
    auto* toggle = new QCheckBox(&row);
    toggle->setAccessibleName(row.content().title);
    row.trailing()->addWidget(toggle);
    return toggle;
}

} // namespace

QString SettingsPane::saveHistoryDetail()
{
    return tr("Keep up to %1 entries on this computer, never uploaded. Turning this off deletes saved history and "
              "temporarily keeps only the latest result.")
        .arg(QLocale().toString(qlonglong(History::savedLimit)));
}

QString SettingsPane::updatesDetail(const UpdateState& state, const QString& runningVersion)
{
    if (state.unavailableReason)
        return *state.unavailableReason;
    if (state.availableUpdateVersion)
        return tr("Version %1 is available").arg(*state.availableUpdateVersion);
    return tr("Version %1").arg(runningVersion);
}

std::optional<QString> SettingsPane::updateButtonTitle(const UpdateState& state)
{
    if (state.unavailableReason)
        return std::nullopt;
    if (state.hasRequiredUpdate || state.availableUpdateVersion)
        return tr("Update…");
    return tr("Check for Updates…");
}

bool SettingsPane::showsAutomaticCheckToggle(const UpdateState& state)
{
    return !state.unavailableReason && !state.hasRequiredUpdate;
}

SettingsPane::SettingsPane(AppModel& app, Services services, QWidget* parent)
    : QWidget(parent), m_app(app), m_form(new QVBoxLayout)
{
    auto* form = new QWidget(this);
    form->setLayout(m_form);
    setPaneSpacing(*m_form);
    m_form->addWidget(makePaneTitle(tr("Settings"), form));
    m_form->addWidget(makeSystemSection(services));
    m_form->addWidget(makeVoicePackSection());
    m_form->addWidget(makeHistorySection());
    m_form->addStretch();
    scrollInPane(form, *this);

    connect(&app.history(), &History::isSavedChanged, this, &SettingsPane::showSaving);
    // The model says so when its updater comes or goes.
    connect(&app, &AppModel::readinessChanged, this, &SettingsPane::showUpdatesSection);
    showSaving();
    showUpdatesSection();
}

FormSection* SettingsPane::makeSystemSection(Services services)
{
    auto* section = new FormSection(QString(), this);
    section->addRow(new ShortcutRow(m_app.shortcut(), services.settings, services.input, section));
    auto* login = new LoginItemRow(services.loginItem, false, section);
    login->followSystemTray(m_app);
    section->addRow(login);
    section->addRow(new LanguageRow(services.settings, section));
    return section;
}

FormSection* SettingsPane::makeVoicePackSection()
{
    auto* section = new FormSection(QString(), this);
    Dictation& dictation = m_app.dictation();
    auto* pack = new VoicePackRow(
        m_app.voicePack(), [&dictation] { return dictation.phase() == Dictation::Phase::idle; }, std::nullopt, false,
        section);
    connect(&dictation, &Dictation::phaseChanged, pack, &VoicePackRow::dictationPhaseChanged);
    section->addRow(pack);
    section->addRow(new VoicePackSizeRow(m_app.voicePack(), false, section));
    section->addRow(new FreeMemoryRow(m_app.voicePack(), section));
    return section;
}

FormSection* SettingsPane::makeHistorySection()
{
    auto* section = new FormSection(QString(), this);
    auto* row = new Row(section);
    row->setContent({tr("Save History"), saveHistoryDetail(), QStringLiteral("clock.arrow.circlepath"), Tint::secondary,
                     0, true});
    m_saveHistory = addToggle(*row);
    connect(m_saveHistory, &QCheckBox::toggled, this, &SettingsPane::saveHistoryToggled);
    section->addRow(row);
    return section;
}

void SettingsPane::saveHistoryToggled(bool checked)
{
    History& history = m_app.history();
    if (!checked && !history.entries().isEmpty()) {
        // Nothing changes until the user confirms.
        UserToggle::showChecked(*m_saveHistory, true);
        askToStopSaving();
        return;
    }
    history.setSaved(checked);
    showSaving();
}

void SettingsPane::askToStopSaving()
{
    if (m_confirmation)
        return;
    m_confirmation = openDestructiveConfirmation(
        this, QMessageBox::Warning, tr("Stop Saving History?"),
        tr("Saved history will be permanently deleted. Only the latest result will remain until you quit Murvel."),
        tr("Turn Off and Delete"), [this](bool confirmed) {
            m_confirmation = nullptr;
            if (confirmed)
                m_app.history().setSaved(false);
        });
}

void SettingsPane::showSaving()
{
    UserToggle::showChecked(*m_saveHistory, m_app.history().isSaved());
}

void SettingsPane::showUpdatesSection()
{
    AppUpdater* updater = m_app.updater();
    if (updater == m_shownUpdater && (updater != nullptr) == (m_updates != nullptr))
        return;
    if (m_updates) {
        m_updates->hide();
        m_updates->deleteLater();
        m_updates = nullptr;
        m_updatesRow = nullptr;
        m_updateButton = nullptr;
        m_automaticCheckRow = nullptr;
        m_automaticCheck = nullptr;
    }
    m_shownUpdater = updater;
    if (!updater)
        return;
    m_updates = makeUpdatesSection(*updater);
    // Before the stretch at the end.
    m_form->insertWidget(m_form->count() - 1, m_updates);
    showUpdates();
}

FormSection* SettingsPane::makeUpdatesSection(AppUpdater& updater)
{
    auto* section = new FormSection(QString(), this);
    m_updatesRow = new Row(section);
    m_updateButton = new QPushButton(m_updatesRow);
    m_updatesRow->trailing()->addWidget(m_updateButton);
    connect(m_updateButton, &QPushButton::clicked, &updater, &AppUpdater::checkForUpdates);
    section->addRow(m_updatesRow);

    m_automaticCheckRow = new Row(section);
    m_automaticCheckRow->setContent({tr("Check for Updates Automatically"), std::nullopt,
                                     QStringLiteral("arrow.triangle.2.circlepath"), Tint::secondary, 0, true});
    m_automaticCheck = addToggle(*m_automaticCheckRow);
    connect(m_automaticCheck, &QCheckBox::toggled, &updater, &AppUpdater::setAutomaticallyChecks);
    section->addRow(m_automaticCheckRow);

    for (auto changed : {&AppUpdater::canCheckForUpdatesChanged, &AppUpdater::automaticallyChecksForUpdatesChanged,
                         &AppUpdater::unavailableReasonChanged, &AppUpdater::requiredUpdateVersionChanged,
                         &AppUpdater::isInstallingChanged, &AppUpdater::availableUpdateVersionChanged})
        connect(&updater, changed, section, [this] { showUpdates(); });
    // Whether a check may start now also follows the dictation.
    connect(&m_app.dictation(), &Dictation::phaseChanged, section, [this] { showUpdates(); });
    return section;
}

void SettingsPane::showUpdates()
{
    const AppUpdater* updater = m_shownUpdater;
    if (!updater || !m_updates)
        return;
    const UpdateState state{updater->unavailableReason(), updater->availableUpdateVersion(),
                            updater->hasRequiredUpdate(), updater->canCheckNow()};
    m_updatesRow->setContent({tr("Software Updates"), updatesDetail(state, QString::fromUtf8(build::version)),
                              QStringLiteral("arrow.down.circle"), Tint::secondary, 1});
    const std::optional<QString> button = updateButtonTitle(state);
    m_updateButton->setVisible(button.has_value());
    m_updateButton->setText(button.value_or(QString()));
    m_updateButton->setEnabled(state.canCheckNow);
    m_automaticCheckRow->setVisible(showsAutomaticCheckToggle(state));
    UserToggle::showChecked(*m_automaticCheck, updater->automaticallyChecksForUpdates());
}

} // namespace murvel
