#include "common/DataDirectory.h"

#include <QDir>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

struct DataHomeCase {
    const char* xdgDataHome;
    QString expected;
};

TEST(DataDirectory, FollowsXdgDataHomeAndIgnoresRelativeOrEmptyValues)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const QString fallback = QDir::homePath() + "/.local/share/Murvel";
    for (const auto& c : {DataHomeCase{"/data/alice", "/data/alice/Murvel"}, DataHomeCase{"/data/alice/", "/data/alice/Murvel"},
                          DataHomeCase{"relative/path", fallback}, DataHomeCase{"", fallback}}) {
        qputenv("XDG_DATA_HOME", c.xdgDataHome);
        EXPECT_EQ(dataDirectory(), c.expected) << c.xdgDataHome;
    }
    qputenv("XDG_DATA_HOME", saved);
}

} // namespace
} // namespace murvel::test
