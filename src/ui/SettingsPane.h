#pragma once

// Qt's headers first: moc cannot read the coroutine library's headers on their own.
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/AppModel.h"
#include "ui/SetupView.h"

#include <optional>

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace murvel {

class AppUpdater;
class FormSection;
class Row;

// Every setting in one grouped form: the trigger, the login item and the language; the voice pack, its size
// and the memory release; history saving (turning it off asks first while there is history to lose); and,
// while the model has an updater, software updates.
class SettingsPane : public QWidget {
    Q_OBJECT
public:
    // What the trigger, language and login-item rows need; all outlive the pane.
    using Services = SetupView::Services;

    // What the software updates row shows of the updater.
    struct UpdateState {
        std::optional<QString> unavailableReason;
        std::optional<QString> availableUpdateVersion;
        bool hasRequiredUpdate = false;
        bool canCheckNow = false;
    };

    static QString saveHistoryDetail();
    static QString updatesDetail(const UpdateState& state, const QString& runningVersion);
    // Absent when the row offers no button.
    static std::optional<QString> updateButtonTitle(const UpdateState& state);
    static bool showsAutomaticCheckToggle(const UpdateState& state);

    SettingsPane(AppModel& app, Services services, QWidget* parent = nullptr);

    QCheckBox& saveHistoryToggle() { return *m_saveHistory; }
    // The confirmation for turning history saving off is on screen.
    bool confirmsForgetting() const { return m_confirmation != nullptr; }
    QMessageBox* confirmation() const { return m_confirmation; }
    // Present only while the model has an updater.
    FormSection* updatesSection() const { return m_updates; }
    Row* updatesRow() const { return m_updatesRow; }
    QPushButton* updateButton() const { return m_updateButton; }
    QCheckBox* automaticCheckToggle() const { return m_automaticCheck; }

private:
    FormSection* makeSystemSection(Services services);
    FormSection* makeVoicePackSection();
    FormSection* makeHistorySection();
    FormSection* makeUpdatesSection(AppUpdater& updater);
    void saveHistoryToggled(bool checked);
    void askToStopSaving();
    void showSaving();
    void showUpdatesSection();
    void showUpdates();

    AppModel& m_app;
    QVBoxLayout* m_form;
    QCheckBox* m_saveHistory = nullptr;
    QPointer<QMessageBox> m_confirmation;
    QPointer<AppUpdater> m_shownUpdater;
    FormSection* m_updates = nullptr;
    Row* m_updatesRow = nullptr;
    QPushButton* m_updateButton = nullptr;
    Row* m_automaticCheckRow = nullptr;
    QCheckBox* m_automaticCheck = nullptr;
};

} // namespace murvel
