#include "support/EventLoop.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace murvel::test {
namespace {

const QString murvel = QStringLiteral(MURVEL_BINARY_DIR "/src/murvel");
constexpr rlim_t desktopFileLimit = 1024;

// A connection to `path` that has sent `bytes` and then stays open, saying nothing more; -1 when refused.
int idleConnection(const QString& path, const QByteArray& bytes)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A listener that stopped accepting would leave connect waiting for ever.
    const timeval bound{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), std::min<std::size_t>(name.size(), sizeof address.sun_path - 1));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::send(fd, bytes.constData(), std::size_t(bytes.size()), MSG_NOSIGNAL) != bytes.size()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The running instance under the usual desktop limit of open files, with a peer holding more idle
// connections to its socket than that limit: a later launch must still hand over to it.
TEST(SingleInstanceUnderLoad, IdleConnectionsBeyondTheFileLimitLeaveTheInstanceReachable)
{
    if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
        GTEST_SKIP() << "needs scripts/with-test-env.sh";
    constexpr int connections = 1100;
    rlimit ours{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &ours), 0);
    if (ours.rlim_max != RLIM_INFINITY && ours.rlim_max < rlim_t(connections + 100))
        GTEST_SKIP() << "this process may not open " << connections << " files";
    const rlimit before = ours;
    ours.rlim_cur = ours.rlim_max == RLIM_INFINITY ? 4096 : std::min<rlim_t>(ours.rlim_max, 4096);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &ours), 0);

    QTemporaryDir home; // 0700, as a runtime folder must be
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_RUNTIME_DIR", home.path());
    const QString socket = home.filePath("murvel.socket");

    QProcess first;
    first.setProcessEnvironment(environment);
    first.setChildProcessModifier([] {
        const rlimit desktop{desktopFileLimit, desktopFileLimit};
        ::setrlimit(RLIMIT_NOFILE, &desktop);
    });
    first.start(murvel, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); })) << "the first instance never listened";

    std::vector<int> held;
    int refused = 0;
    for (int i = 0; i < connections; ++i) {
        if (const int fd = idleConnection(socket, "sho"); fd >= 0)
            held.push_back(fd);
        else
            ++refused;
    }
    EXPECT_EQ(refused, 0) << "connections were refused after " << held.size();
    EXPECT_TRUE(QFileInfo::exists(socket)) << "the socket is gone";

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(murvel, {});
    const bool handedOver = second.waitForFinished(15000) && second.exitStatus() == QProcess::NormalExit
        && second.exitCode() == 0;
    EXPECT_TRUE(handedOver) << "the second launch ran as an instance of its own";
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_LT(QDir(QStringLiteral("/proc/%1/fd").arg(first.processId())).count(), 256u)
        << "the instance keeps the idle connections open";

    for (const int fd : held)
        ::close(fd);
    for (QProcess* process : {&second, &first}) {
        process->kill();
        process->waitForFinished(5000);
    }
    ::setrlimit(RLIMIT_NOFILE, &before);
}

} // namespace
} // namespace murvel::test
