#include "platform/x11/X11Pasteboard.h"

#include <gtest/gtest.h>

namespace murvel::test {
namespace {

using Flavor = PasteboardItem::Flavor;

TEST(X11PasteboardItem, ItemsMergeIntoOneWithTheFirstFlavourOfEachType)
{
    const PasteboardItem first({Flavor{"text/plain", "first", "text/plain", 8}});
    const PasteboardItem second({Flavor{"text/plain", "second", "text/plain", 8}, Flavor{"image/png", "png", "image/png", 8}});
    const PasteboardItem merged = X11Pasteboard::mergedItem({first, second});
    EXPECT_EQ(merged.types(), QStringList({"text/plain", "image/png"}));
    EXPECT_EQ(merged.data("text/plain"), QByteArray("first"));
}

TEST(X11PasteboardItem, TransientContentsTellClipboardManagersNotToKeepThem)
{
    PasteboardItem words;
    words.setString(QStringLiteral("words"));
    EXPECT_FALSE(X11Pasteboard::mergedItem({words}).flavor(PasteboardItem::passwordManagerHintType));

    words.setData(QByteArray(), PasteboardItem::transientType);
    const PasteboardItem merged = X11Pasteboard::mergedItem({words});
    EXPECT_EQ(merged.data(PasteboardItem::passwordManagerHintType), QByteArray("secret"));
    EXPECT_EQ(merged.data(PasteboardItem::transientType), QByteArray());
}

TEST(X11PasteboardItem, TextIsOfferedAsStringOnlyWhenLatin1CanCarryIt)
{
    PasteboardItem latin;
    latin.setString(QStringLiteral("café"));
    EXPECT_EQ(latin.data(QStringLiteral("STRING")), QByteArray("caf\xe9"));
    EXPECT_EQ(latin.data(PasteboardItem::stringType), QStringLiteral("café").toUtf8());
    EXPECT_EQ(latin.flavor(QStringLiteral("TEXT"))->dataType, PasteboardItem::stringType);

    PasteboardItem wide;
    wide.setString(QStringLiteral("世界"));
    EXPECT_FALSE(wide.flavor(QStringLiteral("STRING")));
}

} // namespace
} // namespace murvel::test
