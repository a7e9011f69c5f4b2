#include "app/SingleInstance.h"
#include "support/EventLoop.h"
#include "support/LogCollector.h"

#include <QDir>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murvel::test {
namespace {

// Runs with no XDG_RUNTIME_DIR and a temporary folder of its own, restoring both afterwards.
class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest()
        : m_runtime(qgetenv("XDG_RUNTIME_DIR")), m_hadRuntime(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")),
          m_tmp(qgetenv("TMPDIR")), m_hadTmp(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", m_dir.path().toUtf8());
    }
    ~SingleInstanceTest() override
    {
        m_hadRuntime ? qputenv("XDG_RUNTIME_DIR", m_runtime) : qunsetenv("XDG_RUNTIME_DIR");
        m_hadTmp ? qputenv("TMPDIR", m_tmp) : qunsetenv("TMPDIR");
    }

    QString ownFolder() const { return m_dir.filePath(QStringLiteral("murvel-%1").arg(::geteuid())); }

    // Another launch, on a thread of its own: its claim blocks until the running instance answers.
    static SingleInstance::Claim secondLaunch()
    {
        auto launch = std::async(std::launch::async, [] { return SingleInstance().claim(); });
        waitUntil([&] { return launch.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return launch.get();
    }

    QTemporaryDir m_dir;

private:
    QByteArray m_runtime;
    bool m_hadRuntime;
    QByteArray m_tmp;
    bool m_hadTmp;
};

TEST_F(SingleInstanceTest, WithoutARuntimeFolderTheSocketGoesInAPrivateFolderOfOurs)
{
    SingleInstance first;
    ASSERT_EQ(first.claim(), SingleInstance::Claim::claimed);
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(ownFolder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_TRUE(QFileInfo::exists(ownFolder() + "/murvel.socket"));

    int shown = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++shown; });
    EXPECT_EQ(secondLaunch(), SingleInstance::Claim::handedOver);
    EXPECT_TRUE(waitUntil([&] { return shown == 1; }));
}

TEST_F(SingleInstanceTest, AFolderOthersCanReachIsRefusedWithTheReason)
{
    struct Row {
        const char* name;
        std::function<bool(const QString&)> plant;
        const char* reason;
    };
    const QString elsewhere = m_dir.filePath("elsewhere");
    QDir().mkdir(elsewhere);
    const std::vector<Row> rows{
        {"open to others", [](const QString& f) { return ::mkdir(QFile::encodeName(f), 0777) == 0 && ::chmod(QFile::encodeName(f), 0777) == 0; },
         "is open to other users (mode 777)"},
        {"a link to a folder", [&](const QString& f) { return QFile::link(elsewhere, f); }, "is not a folder"},
        {"a file", [](const QString& f) { QFile file(f); return file.open(QIODevice::WriteOnly); }, "is not a folder"},
        {"another user's", [](const QString& f) { return ::mkdir(QFile::encodeName(f), 0700) == 0 && ::chown(QFile::encodeName(f), 65534, 65534) == 0; },
         "belongs to another user (uid 65534)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (std::string_view(row.name) == "another user's" && ::geteuid() != 0)
            continue; // only root can give a folder away
        QFile::remove(ownFolder());
        QDir(ownFolder()).removeRecursively();
        ASSERT_TRUE(row.plant(ownFolder()));
        LogCollector log;
        SingleInstance instance;
        EXPECT_EQ(instance.claim(), SingleInstance::Claim::failed);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().contains(ownFolder() + " " + row.reason)) << log.lines().first().toStdString();
        EXPECT_FALSE(QFileInfo::exists(ownFolder() + "/murvel.socket"));
    }
}

TEST_F(SingleInstanceTest, ARuntimeFolderOthersCanReachIsPassedOver)
{
    const QString runtime = m_dir.filePath("runtime");
    ASSERT_EQ(::mkdir(QFile::encodeName(runtime), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(runtime), 0755), 0);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    SingleInstance instance;
    EXPECT_EQ(instance.claim(), SingleInstance::Claim::claimed);
    EXPECT_TRUE(QFileInfo::exists(ownFolder() + "/murvel.socket"));
    EXPECT_FALSE(QFileInfo::exists(runtime + "/murvel.socket"));
}

TEST_F(SingleInstanceTest, ASocketThatCannotBeReplacedIsReported)
{
    ASSERT_EQ(::mkdir(QFile::encodeName(ownFolder()), 0700), 0);
    ASSERT_TRUE(QDir().mkpath(ownFolder() + "/murvel.socket/inside"));
    LogCollector log;
    SingleInstance instance;
    EXPECT_EQ(instance.claim(), SingleInstance::Claim::failed);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith("Murvel cannot start: ")) << log.lines().first().toStdString();
    EXPECT_TRUE(log.lines().first().contains(ownFolder() + "/murvel.socket")) << log.lines().first().toStdString();
}

TEST_F(SingleInstanceTest, OnlyTheExactCommandShowsTheWindow)
{
    SingleInstance instance;
    ASSERT_EQ(instance.claim(), SingleInstance::Claim::claimed);
    int shown = 0;
    QObject::connect(&instance, &SingleInstance::showRequested, [&] { ++shown; });
    for (const QByteArray message : {"showX\n", "show me\n", "SHOW\n", "show\nshow\n", "shows\n", "show\n"}) {
        SCOPED_TRACE(message.toStdString());
        QLocalSocket client;
        client.connectToServer(ownFolder() + "/murvel.socket");
        ASSERT_TRUE(client.waitForConnected(2000));
        client.write(message);
        client.flush();
        ASSERT_TRUE(waitUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }));
        EXPECT_EQ(shown, message == "show\n" ? 1 : 0);
    }
}

} // namespace
} // namespace murvel::test
