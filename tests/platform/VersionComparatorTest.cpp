#include "platform/VersionComparator.h"

#include <gtest/gtest.h>

namespace murvel::test {
namespace {

TEST(VersionComparator, OrdersVersionsAsReleasesAreNumbered)
{
    using Order = std::strong_ordering;
    struct Row {
        const char* a;
        const char* b;
        Order order;
    };
    const Row rows[] = {
        {"1", "1", Order::equal},
        {"99", "100", Order::less},
        {"1.9", "1.10", Order::less},
        {"1.0", "1.0.0", Order::equal},
        {"1.0", "1.0.1", Order::less},
        {"010", "10", Order::equal},
        {"2.0b1", "2.0", Order::less},
        {"2.0b1", "2.0b2", Order::less},
        {"2.0a9", "2.0b1", Order::less},
        {"2.0RC1", "2.0rc1", Order::equal},
        {"2.0-rc1", "2.0.1", Order::less},
        {"1.0 (42)", "1.0 (43)", Order::less},
        {"123456789012345678901234567890", "123456789012345678901234567891", Order::less},
        {"", "1", Order::less},
        {"", "", Order::equal},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
        EXPECT_EQ(VersionComparator::compare(QString::fromLatin1(row.a), QString::fromLatin1(row.b)), row.order);
        EXPECT_EQ(VersionComparator::compare(QString::fromLatin1(row.b), QString::fromLatin1(row.a)), 0 <=> row.order)
            << "the order reverses with the arguments";
    }
}

} // namespace
} // namespace murvel::test
