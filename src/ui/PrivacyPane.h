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
    static QList<Row::Content> statements();
    static Row::Content usageStatement(bool analyticsEnabled);
    // The footer naming the running version.
    static QString versionLine();

    explicit PrivacyPane(bool analyticsEnabled, QWidget* parent = nullptr);

    // Statistics start after the window is built, at the end of launching.
    void setAnalyticsEnabled(bool analyticsEnabled);
    const Row& usageRow() const { return *m_usage; }

private:
    Row* m_usage = nullptr;
};

} // namespace murvel
