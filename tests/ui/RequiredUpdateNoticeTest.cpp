#include "app/Translations.h"
#include "fakes/MemorySettings.h"
#include "ui/RequiredUpdateNotice.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

TEST(RequiredUpdateNotice, NamesTheVersionInBothLanguages)
{
    EXPECT_EQ(RequiredUpdateNotice::explanation(QStringLiteral("2.0")),
              QStringLiteral("Install version 2.0 or later to continue dictating. You can finish the current "
                             "dictation and copy your latest result."));
    MemorySettings settings;
    settings.setValue("AppleLanguages", QStringList{"zh-Hans"});
    useInterfaceLocale(interfaceLocale(settings));
    const QString chinese = RequiredUpdateNotice::explanation(QStringLiteral("2.0"));
    useInterfaceLocale(QLocale(QLocale::English));
    EXPECT_EQ(chinese, QString::fromUtf8("请安装 2.0 或更高版本以继续听写。你可以先完成当前的听写，并复制最近的结果。"));
}

TEST(RequiredUpdateNotice, UpdatesOnlyWhenItCanAndQuitsThroughTheApplication)
{
    for (const bool canUpdate : {true, false}) {
        SCOPED_TRACE(canUpdate ? "can update" : "cannot update");
        int checks = 0;
        int quits = 0;
        RequiredUpdateNotice notice(QStringLiteral("2.0"), canUpdate, [&] { ++checks; });
        QObject::connect(&notice, &RequiredUpdateNotice::quitRequested, [&] { ++quits; });
        notice.updateButton()->click();
        notice.quitButton()->click();
        EXPECT_EQ(checks, canUpdate ? 1 : 0);
        EXPECT_EQ(quits, 1);
        if (canUpdate) {
            notice.resize(notice.sizeHint().expandedTo(QSize(480, 0)));
            notice.grab().save(QDir(MURVEL_BINARY_DIR).filePath(QStringLiteral("required-update-notice.png")));
        }
    }
}

TEST(RequiredUpdateNotice, TheVersionFromTheFeedIsPlainText)
{
    const QString version = QStringLiteral("<a href=\"https://example.org\">2.0</a>");
    RequiredUpdateNotice notice(version, true, [] {});
    int shown = 0;
    for (const QLabel* label : notice.findChildren<QLabel*>()) {
        if (label->text().contains(version)) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            ++shown;
        }
    }
    EXPECT_EQ(shown, 1);
}

} // namespace
} // namespace murvel::test
