#include "platform/qt/FileSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

TEST(FileSettings, EveryValueTypeSurvivesARestart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    const QVariantMap record{{"feed", "https://example.org/feed"}, {"version", "12"}, {"flag", true}};
    {
        FileSettings settings(path);
        settings.setValue("Bool", true);
        settings.setValue("String", QString("standard"));
        settings.setValue("List", QStringList{"zh-Hans"});
        settings.setValue("Data", QByteArray("\x00\x01{json}", 8));
        settings.setValue("EmptyData", QByteArray());
        settings.setValue("Dictionary", record);
    }
    FileSettings settings(path);
    EXPECT_EQ(settings.boolValue("Bool"), true);
    EXPECT_EQ(settings.stringValue("String"), QString("standard"));
    EXPECT_EQ(settings.stringListValue("List"), QStringList{"zh-Hans"});
    EXPECT_EQ(settings.dataValue("Data"), QByteArray("\x00\x01{json}", 8));
    ASSERT_TRUE(settings.dataValue("EmptyData").has_value()); // empty data is not absence
    EXPECT_TRUE(settings.dataValue("EmptyData")->isEmpty());
    EXPECT_FALSE(settings.dataValue("Missing").has_value());
    EXPECT_EQ(settings.dictionaryValue("Dictionary"), record);
}

TEST(FileSettings, WrongTypesAndDamagedFilesReadAsAbsent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    {
        FileSettings settings(path);
        settings.setValue("Bool", QString("true"));
    }
    FileSettings settings(path);
    EXPECT_FALSE(settings.boolValue("Bool").has_value());
    EXPECT_FALSE(settings.dataValue("Bool").has_value());

    QFile file(dir.filePath("damaged.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"A": {"type": "bool", "value": "yes"}, "B": {"type": "data", "value": "%%%"}, "C": 3, "D": {)");
    file.close();
    FileSettings damaged(file.fileName());
    for (const char* key : {"A", "B", "C", "D"})
        EXPECT_FALSE(damaged.value(key).has_value()) << key;
}

TEST(FileSettings, IntegersOutsideTheirRangeOrWithFractionsReadAsAbsent)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("settings.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"Huge": {"type": "int", "value": 1e300}, "Past": {"type": "int", "value": 9223372036854775808},)"
               R"( "Below": {"type": "int", "value": -1e19}, "Half": {"type": "int", "value": 2.5},)"
               R"( "Whole": {"type": "int", "value": 4e3}, "Negative": {"type": "int", "value": -7}})");
    file.close();
    FileSettings settings(file.fileName());
    for (const char* key : {"Huge", "Past", "Below", "Half"})
        EXPECT_FALSE(settings.value(key).has_value()) << key;
    EXPECT_EQ(settings.value("Whole"), QVariant(qint64(4000)));
    EXPECT_EQ(settings.value("Negative"), QVariant(qint64(-7)));
}

TEST(FileSettings, RemoveForgetsTheValue)
{
    QTemporaryDir dir;
    FileSettings settings(dir.filePath("settings.json"));
    settings.setValue("Key", true);
    settings.remove("Key");
    EXPECT_FALSE(settings.contains("Key"));
}

} // namespace
} // namespace murvel::test
