#include "platform/qt/FileSettings.h"
#include "support/FileMode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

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

TEST(FileSettings, ADamagedFileIsKeptAsideOnceNotOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Murvel.json");
    const QList<QByteArray> damaged = {R"({"DictationTrigger": {"type": "data", "val)", "not json at all"};
    for (int round = 0; round < damaged.size(); ++round) {
        writeFile(path, damaged[round]);
        FileSettings settings(path);
        EXPECT_FALSE(settings.value("DictationTrigger").has_value());
        settings.setValue("HasCompletedSetup", true);
        settings.sync();

        QList<QByteArray> kept;
        for (const QString& name : QDir(dir.path()).entryList({"Murvel.unreadable-*.json"}, QDir::Files)) {
            QFile aside(dir.filePath(name));
            ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
            kept.append(aside.readAll());
            EXPECT_EQ(modeOf(aside.fileName()), 0600);
        }
        std::sort(kept.begin(), kept.end());
        QList<QByteArray> expected = damaged.mid(0, round + 1);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(kept, expected) << "each damaged file is kept, none over another";
        EXPECT_EQ(FileSettings(path).boolValue("HasCompletedSetup"), true);
    }
}

TEST(FileSettings, TheFileAndItsFolderAreTheOwnersAlone)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        bool earlierVersion;
    } cases[] = {{"made now", false}, {"left open by an earlier version", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromLatin1(c.name).replace(' ', '-')) + "/Murvel";
        const QString path = folder + "/Murvel.json";
        if (c.earlierVersion) {
            ASSERT_TRUE(QDir().mkpath(folder));
            writeFile(path, R"({"HasCompletedSetup": {"type": "bool", "value": true}})");
            std::filesystem::permissions(folder.toStdString(), std::filesystem::perms(0755));
            std::filesystem::permissions(path.toStdString(), std::filesystem::perms(0644));
        }
        FileSettings settings(path);
        settings.setValue("VoicePackSize", QString("light"));
        settings.sync();
        EXPECT_EQ(modeOf(folder), 0700);
        EXPECT_EQ(modeOf(path), 0600);
        EXPECT_EQ(FileSettings(path).stringValue("VoicePackSize"), QString("light"));
    }
}

} // namespace
} // namespace murvel::test
