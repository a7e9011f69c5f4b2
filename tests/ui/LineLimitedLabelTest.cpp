#include "support/EventLoop.h"
#include "ui/LineLimitedLabel.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

const QString longText = QStringLiteral("The download continues in the background. Murvel will let you know when it’s "
                                        "ready, and you can keep working meanwhile.");
const QString chineseText = QString::fromUtf8("下载会在后台继续。就绪时 Murvel 会通知你，你可以同时继续工作，不必等待。");

TEST(LineLimitedLabelFitting, KeepsWhatFitsAndEndsACutTextWithAnEllipsisWithinTheWidth)
{
    const QFont font;
    const QFontMetrics metrics(font);
    const struct {
        QString text;
        int width;
        int maxLines;
        bool cut;
    } cases[] = {
        {QStringLiteral("Ready"), 200, 1, false},   {longText, 200, 1, true},  {longText, 200, 2, true},
        {longText, 200, 0, false},                  {longText, 2000, 2, false}, {chineseText, 120, 2, true},
        {QStringLiteral("one\ntwo\nthree"), 400, 2, true},
    };
    for (const auto& c : cases) {
        const QString shown = LineLimitedLabel::fitted(c.text, font, c.width, c.maxLines);
        const std::string name = c.text.left(12).toStdString() + " at " + std::to_string(c.width);
        EXPECT_EQ(shown != c.text, c.cut) << name;
        if (!c.cut)
            continue;
        EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << name;
        const QStringList lines = shown.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), c.maxLines) << name;
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), c.width) << name;
    }
}

TEST(LineLimitedLabelWidget, ACutTextIsWholeInTheTooltipAndTheAccessibleDescription)
{
    LineLimitedLabel label;
    label.setMaxLines(2);
    label.setFullText(longText);
    label.resize(200, 100);
    label.show();
    settle();
    ASSERT_TRUE(label.isElided());
    EXPECT_EQ(label.toolTip(), longText);
    EXPECT_EQ(label.accessibleDescription(), longText);

    // Wide enough again: nothing is cut, nothing needs saying twice.
    label.resize(2000, 100);
    settle();
    EXPECT_FALSE(label.isElided());
    EXPECT_EQ(label.text(), longText);
    EXPECT_TRUE(label.toolTip().isEmpty());
    EXPECT_TRUE(label.accessibleDescription().isEmpty());
}

TEST(LineLimitedLabelWidget, KeepsRoomForItsReservedLinesAndTakesMoreWhenTheTextNeedsIt)
{
    LineLimitedLabel label;
    label.setReservedLines(2);
    label.setFullText(QStringLiteral("Short"));
    const int reserved = 2 * label.fontMetrics().lineSpacing();
    EXPECT_EQ(label.heightForWidth(300), reserved);

    label.setFullText(chineseText + chineseText);
    EXPECT_GT(label.heightForWidth(150), reserved) << "no limit: every line is shown";
}

} // namespace
} // namespace murvel::test
