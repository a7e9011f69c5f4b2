#include "BuildConfig.h"
#include "app/Translations.h"
#include "support/EventLoop.h"
#include "ui/FormSection.h"
#include "ui/PrivacyPane.h"

#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

TEST(PrivacyPaneTexts, UsageStatementSaysWhetherStatisticsAreSent)
{
    struct Case {
        bool enabled;
        QString title;
    };
    for (const Case& c : {Case{true, QStringLiteral("Usage Counts, Not Your Words")},
                          Case{false, QStringLiteral("Usage Statistics Are Off in This Version")}}) {
        const Row::Content content = PrivacyPane::usageStatement(c.enabled);
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.systemImage, QStringLiteral("chart.bar"));
    }
}

TEST(PrivacyPaneTexts, HistoryStatementNamesTheLimit)
{
    const QList<Row::Content> statements = PrivacyPane::statements(true);
    ASSERT_EQ(statements.size(), 4);
    EXPECT_TRUE(statements[1].detail->startsWith(QStringLiteral("Up to 500 history entries are stored only on this computer.")));
}

// Whole details, not cut at a reserved line: a statement is there to be read.
TEST(PrivacyPaneTest, TextsAreSelectableAndWhole)
{
    PrivacyPane pane(false, true);
    pane.resize(560, 700);
    pane.show();
    settle();
    const QList<QLabel*> labels = pane.findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (QLabel* label : labels) {
        if (label->text().isEmpty())
            continue;
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
        if (label->wordWrap() && label->isVisible())
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    }
}

TEST(PrivacyPaneTest, FollowsStatisticsAndUpdatesStartingLater)
{
    PrivacyPane pane(false, true);
    pane.setAnalyticsEnabled(true);
    EXPECT_EQ(pane.usageRow().content(), PrivacyPane::usageStatement(true));
    EXPECT_EQ(pane.internetRow().content().title, QStringLiteral("Downloads and Updates Use the Internet"));
    pane.setUpdatesAvailable(false);
    EXPECT_EQ(pane.internetRow().content().title, QStringLiteral("Downloads Use the Internet"));
    EXPECT_EQ(pane.internetRow().content().detail,
              QStringLiteral("Downloading the voice pack requires an internet connection. This version doesn’t check "
                             "for updates. Everyday dictation works offline."));
}

TEST(PrivacyPaneTest, TheFooterNamesTheRunningVersion)
{
    EXPECT_EQ(PrivacyPane::versionLine(), QStringLiteral("Murvel ") + QString::fromLatin1(build::version));
    PrivacyPane pane(false, true);
    const QList<QLabel*> labels = pane.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](const QLabel* label) { return label->text() == PrivacyPane::versionLine(); }));
}

TEST(PrivacyPaneTest, SpeaksChinese)
{
    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    const Row::Content usage = PrivacyPane::usageStatement(true);
    useInterfaceLocale(QLocale(QLocale::English));
    EXPECT_EQ(usage.title, QString::fromUtf8("统计使用次数，而非你的内容"));
}

// Pictures of the pane for people to look at; nothing compares them.
TEST(PrivacyPaneTest, SavesScreenshots)
{
    const QString screenshots = QStringLiteral(MURVEL_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(screenshots));
    for (bool enabled : {true, false}) {
        PrivacyPane pane(enabled, true);
        pane.resize(560, 620);
        pane.show();
        settle();
        EXPECT_TRUE(pane.grab().save(screenshots + (enabled ? QStringLiteral("/privacy-statistics-on.png")
                                                            : QStringLiteral("/privacy-statistics-off.png"))));
    }
    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    PrivacyPane pane(true, true);
    pane.resize(560, 620);
    pane.show();
    settle();
    EXPECT_TRUE(pane.grab().save(screenshots + QStringLiteral("/privacy-zh_CN.png")));
    useInterfaceLocale(QLocale(QLocale::English));
}

} // namespace
} // namespace murvel::test
