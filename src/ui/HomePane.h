#pragma once

// Qt's headers first: moc cannot read the coroutine library's headers on their own.
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/AppModel.h"
#include "ui/RequiredUpdateNotice.h"
#include "ui/Row.h"

#include <optional>

class QLabel;
class QProgressBar;

namespace murvel {

class Clock;
class CopyButton;
class FormSection;
class Pasteboard;

// The first pane of the main window: what the dictation is doing or why it cannot start, the latest
// dictation with a button that copies it, the required-update notice while one is pending, and the two
// permissions. Everything shown is read from the models whenever they change.
class HomePane : public QWidget {
    Q_OBJECT
public:
    // What the status row is derived from.
    struct Situation {
        Dictation::Phase phase = Dictation::Phase::idle;
        bool waitingForKeys = false;
        QString destinationLabel;
        double elapsed = 0;
        std::optional<QString> triggerDescription; // present when a trigger is set and works
        bool isHolding = false;
        bool hasTrigger = false;
        bool hasShortcutError = false;
        std::optional<AppModel::Blocker> blocker;
        bool isReadyToDictate = false;
        std::optional<QString> voicePackProblem;
        // Without one, the window's own Dictation menu holds the tray's commands.
        bool hasSystemTray = true;
    };

    // What stands at the trailing edge of the status row.
    enum class Accessory { none, elapsedTime, progress };

    struct Status {
        Row::Content content;
        Accessory accessory = Accessory::none;
        bool operator==(const Status&) const = default;
    };

    static Status status(const Situation& situation);
    static Situation situationOf(AppModel& app);
    // Minutes and seconds, such as 0:07.
    static QString elapsedText(double seconds);
    // The latest-dictation row for the newest entry's text, if any.
    static Row::Content latestContent(const std::optional<QString>& latestText);

    HomePane(AppModel& app, Pasteboard& pasteboard, Clock& clock, QWidget* parent = nullptr);

    Row& statusRow() { return *m_statusRow; }
    QLabel& elapsedLabel() { return *m_elapsed; }
    QProgressBar& progress() { return *m_progress; }
    Row& latestRow() { return *m_latestRow; }
    CopyButton& copyButton() { return *m_copyButton; }
    RequiredUpdateNotice* requiredUpdateNotice() const { return m_notice; }

signals:
    // "Quit Murvel" in the required-update notice.
    void quitRequested();

private:
    void followModels();
    void showStatus();
    void showLatest();
    void showRequiredUpdate();

    AppModel& m_app;
    QLabel* m_title;
    Row* m_statusRow;
    QLabel* m_elapsed;
    QProgressBar* m_progress;
    Row* m_latestRow;
    CopyButton* m_copyButton;
    FormSection* m_main;
    FormSection* m_permissions;
    // The notice is built for one version and one answer to whether the updater may check.
    struct NoticeState {
        QString version;
        bool canUpdate;
        bool operator==(const NoticeState&) const = default;
    };
    QPointer<RequiredUpdateNotice> m_notice;
    std::optional<NoticeState> m_noticeState;
    QMetaObject::Connection m_updaterConnection;
};

} // namespace murvel
