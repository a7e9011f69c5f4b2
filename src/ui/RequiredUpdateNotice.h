#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QPushButton;

namespace murvel {

// Tells the user that this version may no longer dictate, with the way out: update, or quit.
// The home pane shows it while a required update is pending.
class RequiredUpdateNotice final : public QWidget {
    Q_OBJECT

public:
    RequiredUpdateNotice(QString version, bool canUpdate, std::function<void()> checkForUpdates,
                         QWidget* parent = nullptr);

    static QString explanation(const QString& version);

    QPushButton* updateButton() const { return m_update; }
    QPushButton* quitButton() const { return m_quit; }

signals:
    // "Quit Murvel": the application's own quit path decides when.
    void quitRequested();

private:
    QPushButton* m_update;
    QPushButton* m_quit;
};

} // namespace murvel
