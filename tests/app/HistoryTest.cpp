#include "app/History.h"
#include "app/Translations.h"
#include "common/PrivateFile.h"
#include "fakes/MemorySettings.h"
#include "support/FileFaults.h"
#include "support/FileMode.h"
#include "support/LogCollector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUndoStack>
#include <filesystem>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

const QDateTime start = QDateTime(QDate(2026, 12, 14), QTime(8, 0), Qt::UTC);

// Counts the emissions of one signal.
struct SignalCount {
    template <typename Signal>
    SignalCount(History* history, Signal signal)
    {
        QObject::connect(history, signal, [this] { ++count; });
    }
    int count = 0;
};

// A history in a fresh data folder whose clock moves one minute per entry.
class HistoryTest : public ::testing::Test {
protected:
    QString path() const { return folder.path() + QStringLiteral("/Murvel/History.json"); }

    std::unique_ptr<History> makeHistory()
    {
        return std::make_unique<History>(path(), settings, nullptr, [this] { return start.addSecs(60 * minutes++); });
    }

    void writeFile(const QByteArray& bytes) const
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    int mode() const { return modeOf(path()); }

    QByteArray readFile() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QList<History::Entry> fileEntries() const { return History::decode(readFile()).value_or(QList<History::Entry>{}); }

    static QStringList texts(const QList<History::Entry>& entries)
    {
        QStringList result;
        for (const auto& entry : entries)
            result.append(entry.text);
        return result;
    }

    static QList<History::Entry> numberedEntries(int count)
    {
        QList<History::Entry> entries;
        for (int i = 0; i < count; ++i)
            entries.append({QUuid::createUuid(), QString::number(i), start.addSecs(-i)});
        return entries;
    }

    QTemporaryDir folder;
    MemorySettings settings;
    int minutes = 0;
};

TEST_F(HistoryTest, FirstAddCreatesThePrivateFileInTheFileFormat)
{
    auto history = makeHistory();
    EXPECT_TRUE(history->entries().isEmpty());
    EXPECT_TRUE(history->isSaved());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path()).absolutePath()));

    history->add(QStringLiteral("hello \"world\"\n"));
    ASSERT_TRUE(QFileInfo::exists(path()));
    EXPECT_EQ(mode(), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path()).absolutePath()), 0700);

    const QByteArray bytes = readFile();
    EXPECT_FALSE(bytes.contains('\n')) << "compact, no line breaks";
    const QJsonArray array = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(array.size(), 1);
    const QJsonObject object = array.first().toObject();
    EXPECT_EQ(object.keys(), (QStringList{"date", "id", "text"}));
    EXPECT_EQ(object.value("text").toString(), QStringLiteral("hello \"world\"\n"));
    EXPECT_EQ(object.value("id").toString(), history->entries().first().id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(object.value("id").toString(), object.value("id").toString().toUpper());
    // 2026-12-14 08:00 UTC in seconds since 2001-01-01 00:00 UTC.
    EXPECT_DOUBLE_EQ(object.value("date").toDouble(), 818928000.0);
}

TEST_F(HistoryTest, DatesKeepTheirFractionBothWays)
{
    const QByteArray json = R"([{"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","text":"a","date":10.25}])";
    auto entries = History::decode(json);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1);
    EXPECT_EQ(entries->first().date, QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10, 250), Qt::UTC));
    EXPECT_EQ(entries->first().id, QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")));
    EXPECT_EQ(History::decode(History::encode(*entries)), entries);
    EXPECT_TRUE(History::encode(*entries).contains("\"date\":10.25"));
    EXPECT_TRUE(History::encode(*entries).contains("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
}

TEST_F(HistoryTest, AnyBadObjectMakesTheWholeFileUnreadable)
{
    const QByteArray good = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"fine","date":1})";
    const struct {
        const char* name;
        QByteArray bad;
    } cases[] = {
        {"missing date", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"x"})"},
        {"missing id", R"({"text":"x","date":1})"},
        {"missing text", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","date":1})"},
        {"date as string", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"x","date":"1"})"},
        {"text as null", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":null,"date":1})"},
        {"id not a uuid", R"({"id":"not-a-uuid","text":"x","date":1})"},
        {"id in braces", R"({"id":"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}","text":"x","date":1})"},
        {"id as number", R"({"id":7,"text":"x","date":1})"},
        {"not an object", R"("text")"},
        {"date out of range", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"x","date":1e300})"},
    };
    EXPECT_TRUE(History::decode("[" + good + "]"));
    for (const auto& c : cases)
        EXPECT_FALSE(History::decode("[" + good + "," + c.bad + "]")) << c.name;
    for (const QByteArray& notAnArray : {QByteArray(good), QByteArray("[{"), QByteArray()})
        EXPECT_FALSE(History::decode(notAnArray)) << notAnArray.constData();
}

TEST_F(HistoryTest, AnUnreadableFileIsKeptAsideOnceAndAFreshOneStarts)
{
    const QByteArray missingDate = R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","text":"private words"}])";
    const QString aside = folder.path() + QStringLiteral("/Murvel/History.unreadable-2026-12-14-080000.json");
    const struct {
        const char* name;
        int mode;
        bool earlierAside;
    } cases[] = {
        {"undecodable", 0644, false},
        {"not readable", 0, false},
        {"a file kept aside before under the same name", 0640, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder.path() + QStringLiteral("/Murvel")).removeRecursively();
        minutes = 0;
        writeFile(missingDate);
        std::filesystem::permissions(path().toStdString(), std::filesystem::perms(c.mode));
        if (c.earlierAside)
            ASSERT_TRUE(QFile::copy(path(), aside));
        const QString keptAs = c.earlierAside ? aside.chopped(5) + QStringLiteral("-2.json") : aside;

        LogCollector log;
        std::unique_ptr<History> history;
        {
            PermissionBitsApply asAnyUser;
            history = makeHistory();
        }
        EXPECT_TRUE(history->entries().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path()));
        QFile kept(keptAs);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), missingDate);
        EXPECT_EQ(modeOf(keptAs), 0600);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().contains(keptAs));
        EXPECT_FALSE(log.lines().first().contains(QStringLiteral("private words")));
        if (c.earlierAside)
            EXPECT_EQ(modeOf(aside), c.mode) << "the earlier one is untouched";

        history->add(QStringLiteral("new"));
        EXPECT_EQ(texts(fileEntries()), QStringList{"new"});
        EXPECT_TRUE(QFileInfo::exists(keptAs));
    }
}

TEST_F(HistoryTest, AFullDiskNeverReplacesTheFileAndTheNextSaveWritesEverything)
{
    auto history = makeHistory();
    for (int i = 0; i < 240; ++i)
        history->add(QString::number(i));
    const QByteArray before = readFile();
    {
        // Room for half of it, as on a nearly full disk.
        FileSizeLimit full(before.size() / 2);
        for (int i = 240; i < 250; ++i)
            history->add(QString::number(i));
    }
    EXPECT_EQ(readFile(), before);
    EXPECT_EQ(history->entries().size(), 250);
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files), QStringList{"History.json"})
        << "no temporary file is left behind";

    history->add(QStringLiteral("250"));
    EXPECT_EQ(fileEntries(), history->entries());
    EXPECT_EQ(fileEntries().size(), 251);
}

TEST_F(HistoryTest, LoadsTheFirstFiveHundredInFileOrder)
{
    QList<History::Entry> stored = numberedEntries(600);
    std::swap(stored[0], stored[1]); // not sorted by date: the order of the file holds
    writeFile(History::encode(stored));

    auto history = makeHistory();
    EXPECT_EQ(history->entries(), stored.mid(0, 500));

    history->add(QStringLiteral("newest"));
    const QList<History::Entry> written = fileEntries();
    ASSERT_EQ(written.size(), 500);
    EXPECT_EQ(written.first().text, QStringLiteral("newest"));
    EXPECT_EQ(written.mid(1), stored.mid(0, 499));
}

TEST_F(HistoryTest, SavingSettingReadsOnUnlessItIsFalse)
{
    const struct {
        const char* name;
        std::optional<QVariant> stored;
        bool saved;
    } cases[] = {
        {"absent", std::nullopt, true},
        {"a string", QVariant(QStringLiteral("NO")), true},
        {"true", QVariant(true), true},
        {"false", QVariant(false), false},
    };
    writeFile(History::encode(numberedEntries(3)));
    for (const auto& c : cases) {
        settings.remove("SavesHistory");
        if (c.stored)
            settings.setValue("SavesHistory", *c.stored);
        auto history = makeHistory();
        EXPECT_EQ(history->isSaved(), c.saved) << c.name;
        // Off: the file is not read, and one left behind is removed.
        EXPECT_EQ(history->entries().size(), c.saved ? 3 : 0) << c.name;
        EXPECT_EQ(QFileInfo::exists(path()), c.saved) << c.name;
    }
}

TEST_F(HistoryTest, WithSavingOffOnlyTheLatestIsKeptAndNothingIsWritten)
{
    settings.setValue("SavesHistory", false);
    auto history = makeHistory();
    SignalCount changes(history.get(), &History::entriesChanged);
    for (const char* text : {"one", "two", "three"})
        history->add(QString::fromLatin1(text));
    EXPECT_EQ(texts(history->entries()), QStringList{"three"});
    EXPECT_EQ(history->latest()->text, QStringLiteral("three"));
    EXPECT_EQ(changes.count, 3);
    EXPECT_FALSE(QFileInfo::exists(path()));
}

TEST_F(HistoryTest, TurningSavingOffAndOnDeletesThenRewritesTheFile)
{
    auto history = makeHistory();
    for (int i = 0; i < 30; ++i)
        history->add(QString::number(i));
    SignalCount savedChanges(history.get(), &History::isSavedChanged);

    history->setSaved(false);
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_EQ(texts(history->entries()), QStringList{"29"});
    EXPECT_EQ(settings.boolValue("SavesHistory"), false);

    history->setSaved(false); // no change, nothing happens
    EXPECT_EQ(savedChanges.count, 1);

    history->setSaved(true);
    EXPECT_EQ(settings.boolValue("SavesHistory"), true);
    EXPECT_EQ(texts(fileEntries()), QStringList{"29"});
    EXPECT_EQ(mode(), 0600);
    EXPECT_EQ(savedChanges.count, 2);
}

TEST_F(HistoryTest, WhileSavingIsOffAFileThatCouldNotBeDeletedGoesAtTheNextStartOrDictation)
{
    const QString dataFolder = QFileInfo(path()).absolutePath();
    const struct {
        const char* name;
        bool restart;
    } cases[] = {{"at the next start", true}, {"with the next dictation", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.setValue("SavesHistory", true);
        auto history = makeHistory();
        history->add(QStringLiteral("private"));
        {
            PermissionBitsApply asAnyUser;
            ASSERT_TRUE(QFile::setPermissions(dataFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            LogCollector log;
            history->setSaved(false);
            EXPECT_EQ(log.lines().size(), 1) << "the failed deletion is logged";
            history = makeHistory();
            history->add(QStringLiteral("unsaved"));
            EXPECT_TRUE(QFileInfo::exists(path()));
            EXPECT_EQ(log.lines().size(), 3) << "so is every later attempt";
            ASSERT_TRUE(QFile::setPermissions(dataFolder, PrivateFile::permissions | QFileDevice::ExeOwner));
        }
        if (c.restart)
            history = makeHistory();
        else
            history->add(QStringLiteral("later"));
        EXPECT_FALSE(QFileInfo::exists(path()));
    }
}

TEST_F(HistoryTest, TurningSavingOnWithNothingHeldWritesAnEmptyArray)
{
    settings.setValue("SavesHistory", false);
    auto history = makeHistory();
    history->setSaved(true);
    EXPECT_EQ(readFile(), QByteArray("[]"));
}

TEST_F(HistoryTest, DeletingAnAbsentIdChangesNothingAndRegistersNoUndo)
{
    auto history = makeHistory();
    history->add(QStringLiteral("kept"));
    QFile::remove(path());
    QUndoStack stack;
    SignalCount changes(history.get(), &History::entriesChanged);

    history->deleteEntries({QUuid::createUuid()}, &stack);
    EXPECT_EQ(texts(history->entries()), QStringList{"kept"});
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(changes.count, 0);
    EXPECT_FALSE(QFileInfo::exists(path())) << "nothing saved";
}

TEST_F(HistoryTest, UndoPutsTheEntryBackInDateOrderAndRedoDeletesItAgain)
{
    auto history = makeHistory();
    for (const char* text : {"oldest", "middle", "newest"})
        history->add(QString::fromLatin1(text));
    QUndoStack stack;
    const QUuid middle = history->entries()[1].id;

    history->deleteEntries({middle}, &stack);
    EXPECT_EQ(texts(history->entries()), (QStringList{"newest", "oldest"}));
    EXPECT_EQ(texts(fileEntries()), (QStringList{"newest", "oldest"}));
    EXPECT_EQ(stack.undoText(), QStringLiteral("Delete Entry"));

    stack.undo();
    EXPECT_EQ(texts(history->entries()), (QStringList{"newest", "middle", "oldest"}));
    EXPECT_EQ(texts(fileEntries()), (QStringList{"newest", "middle", "oldest"}));
    EXPECT_EQ(stack.redoText(), QStringLiteral("Delete Entry"));

    stack.redo();
    EXPECT_EQ(texts(history->entries()), (QStringList{"newest", "oldest"}));
    stack.undo();
    EXPECT_EQ(texts(history->entries()), (QStringList{"newest", "middle", "oldest"}));
}

TEST_F(HistoryTest, RestoringAnEntryAlreadyPresentAddsNothing)
{
    auto history = makeHistory();
    history->add(QStringLiteral("a"));
    history->add(QStringLiteral("b"));
    const History::Entry a = history->entries()[1];
    const History::Entry gone{QUuid::createUuid(), QStringLiteral("gone"), start.addDays(-1)};

    history->restore({a, gone});
    EXPECT_EQ(texts(history->entries()), (QStringList{"b", "a", "gone"}));
}

TEST_F(HistoryTest, ClearingLeavesNothingToUndoAndTheNextAddWritesANewFile)
{
    auto history = makeHistory();
    history->add(QStringLiteral("first"));
    history->add(QStringLiteral("second"));
    QUndoStack stack;
    history->deleteEntries({history->entries().first().id}, &stack);
    ASSERT_TRUE(stack.canUndo());

    history->removeUndoActions();
    history->setEntries({});
    history->deleteFile();
    EXPECT_FALSE(stack.canUndo());
    EXPECT_FALSE(stack.canRedo());
    EXPECT_TRUE(history->entries().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path()));

    history->add(QStringLiteral("third"));
    EXPECT_EQ(texts(fileEntries()), QStringList{"third"});
}

// Someone else's step on the same stack.
class ForeignCommand final : public QUndoCommand {
public:
    explicit ForeignCommand(int& value) : QUndoCommand(QStringLiteral("Foreign")), m_value(value) {}
    void undo() override { --m_value; }
    void redo() override { ++m_value; }

private:
    int& m_value;
};

TEST_F(HistoryTest, RemovingUndoActionsSparesOtherStepsOnTheStack)
{
    auto history = makeHistory();
    for (const char* text : {"a", "b", "c"})
        history->add(QString::fromLatin1(text));
    QUndoStack stack;
    int foreign = 0;
    history->deleteEntries({history->entries()[2].id}, &stack); // "a"
    stack.push(new ForeignCommand(foreign));
    history->deleteEntries({history->entries()[0].id}, &stack); // "c"
    ASSERT_EQ(foreign, 1);

    history->removeUndoActions();
    EXPECT_EQ(stack.undoText(), QStringLiteral("Foreign"));
    stack.undo();
    EXPECT_EQ(foreign, 0);
    while (stack.canUndo())
        stack.undo();
    EXPECT_EQ(texts(history->entries()), QStringList{"b"});
    stack.redo();
    EXPECT_EQ(foreign, 1);
    EXPECT_EQ(texts(history->entries()), QStringList{"b"});
}

TEST_F(HistoryTest, UndoStepsAreDroppedWhenTheyCouldBringBackTheWrongState)
{
    const struct {
        const char* name;
        std::function<void(History&, QUndoStack& other)> change;
    } cases[] = {
        {"saving switched", [](History& h, QUndoStack&) { h.setSaved(false); }},
        {"deleting with another stack",
         [](History& h, QUndoStack& other) { h.deleteEntries({h.entries().first().id}, &other); }},
        {"deleting without a stack", [](History& h, QUndoStack&) { h.deleteEntries({h.entries().first().id}, nullptr); }},
    };
    for (const auto& c : cases) {
        settings.remove("SavesHistory");
        QFile::remove(path());
        auto history = makeHistory();
        history->add(QStringLiteral("x"));
        history->add(QStringLiteral("y"));
        QUndoStack stack;
        QUndoStack other;
        history->deleteEntries({history->entries().first().id}, &stack);
        c.change(*history, other);
        EXPECT_FALSE(stack.canUndo()) << c.name;
    }
}

TEST_F(HistoryTest, AddingWhileSavingIsOffDropsUndoSteps)
{
    settings.setValue("SavesHistory", false);
    auto history = makeHistory();
    history->add(QStringLiteral("only"));
    QUndoStack stack;
    history->deleteEntries({history->entries().first().id}, &stack);
    ASSERT_TRUE(stack.canUndo());
    history->add(QStringLiteral("next"));
    EXPECT_FALSE(stack.canUndo());
    EXPECT_EQ(texts(history->entries()), QStringList{"next"});
}

TEST_F(HistoryTest, OutlivesItsUndoStackAndItsStackOutlivesIt)
{
    auto history = makeHistory();
    history->add(QStringLiteral("a"));
    history->add(QStringLiteral("b"));
    {
        QUndoStack stack;
        history->deleteEntries({history->entries().first().id}, &stack);
    }
    history->removeUndoActions(); // the stack is gone: nothing to do
    history->deleteEntries({history->entries().first().id}, nullptr);

    QUndoStack stack;
    history->add(QStringLiteral("c"));
    history->deleteEntries({history->entries().first().id}, &stack);
    history.reset();
    stack.undo(); // the history is gone: the step does nothing
    stack.redo();
}

TEST_F(HistoryTest, WritingFailuresLeaveTheEntriesAsTheyAre)
{
    // The data folder's place is taken by a plain file: nothing can be written under it.
    QFile blocker(folder.path() + QStringLiteral("/Murvel"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    auto history = makeHistory();
    history->add(QStringLiteral("kept in memory"));
    EXPECT_EQ(texts(history->entries()), QStringList{"kept in memory"});
    history->deleteFile();
    history->setSaved(false);
    EXPECT_EQ(texts(history->entries()), QStringList{"kept in memory"});
}

TEST_F(HistoryTest, AHistoryWithoutAFileLivesInMemory)
{
    History history(std::nullopt, settings);
    history.add(QStringLiteral("a"));
    history.save();
    history.deleteFile();
    EXPECT_EQ(texts(history.entries()), QStringList{"a"});
    EXPECT_FALSE(history.file());
}

TEST_F(HistoryTest, ExistingLooseFileIsMadePrivateOnTheNextWrite)
{
    writeFile("[]");
    QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
    auto history = makeHistory();
    history->add(QStringLiteral("secret"));
    EXPECT_EQ(mode(), 0600);
}

TEST(HistoryDefaultFile, LivesInTheDataFolder)
{
    QTemporaryDir folder;
    const std::optional<QByteArray> previous =
        qEnvironmentVariableIsSet("XDG_DATA_HOME") ? std::optional(qgetenv("XDG_DATA_HOME")) : std::nullopt;
    qputenv("XDG_DATA_HOME", folder.path().toUtf8());
    EXPECT_EQ(History::defaultFile(), folder.path() + QStringLiteral("/Murvel/History.json"));
    if (previous)
        qputenv("XDG_DATA_HOME", *previous);
    else
        qunsetenv("XDG_DATA_HOME");
}

TEST(HistoryTranslation, UndoStepNameIsTranslated)
{
    MemorySettings settings;
    History history(std::nullopt, settings);
    history.add(QStringLiteral("x"));
    QUndoStack stack;
    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    history.deleteEntries({history.entries().first().id}, &stack);
    useInterfaceLocale(QLocale(QLocale::English));
    EXPECT_EQ(stack.undoText(), QString::fromUtf8("删除条目"));
}

} // namespace
} // namespace murvel::test
