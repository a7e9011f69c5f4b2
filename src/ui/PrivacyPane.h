#pragma once

#include "ui/Row.h"

#include <QList>
#include <QWidget>

namespace murvel {

// What the application does and does not do with the user's audio, words and keystrokes, and whether usage
// statistics are sent. It only reports: it has no controls, and all of its texts can be selected.
class PrivacyPane : public QWidget {
    Q_OBJECT
public:
    // `updatesAvailable`: this build checks for updates, which then use the internet too.
    static QList<Row::Content> statements(bool updatesAvailable);
    static Row::Content internetStatement(bool updatesAvailable);
    static Row::Content usageStatement(bool analyticsEnabled);
    // The footer naming the running version.
    static QString versionLine();

    PrivacyPane(bool analyticsEnabled, bool updatesAvailable, QWidget* parent = nullptr);

    // Statistics and updates start after the window is built, at the end of launching.
    void setAnalyticsEnabled(bool analyticsEnabled);
    void setUpdatesAvailable(bool updatesAvailable);
    const Row& usageRow() const { return *m_usage; }
    const Row& internetRow() const { return *m_internet; }

private:
    Row* m_usage = nullptr;
    Row* m_internet = nullptr;
};

} // namespace murvel
