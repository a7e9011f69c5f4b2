#include "ui/FormSection.h"

#include "support/EventLoop.h"

#include <QFrame>
#include <QLabel>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

int visibleLines(const FormSection& section)
{
    int count = 0;
    for (const auto* frame : section.findChildren<QFrame*>())
        count += frame->frameShape() == QFrame::HLine && frame->isVisibleTo(&section);
    return count;
}

TEST(FormSectionTest, LinesPartOnlyTheRowsThatAreThere)
{
    FormSection section(QStringLiteral("Permissions"));
    section.show();
    auto* first = new QLabel(QStringLiteral("first"));
    auto* second = new QLabel(QStringLiteral("second"));
    section.addRow(first);
    section.addRow(second);
    settle();
    EXPECT_EQ(visibleLines(section), 1);

    second->hide();
    EXPECT_EQ(visibleLines(section), 0);
    second->show();
    EXPECT_EQ(visibleLines(section), 1);

    auto* passing = new QLabel(QStringLiteral("for a while"));
    section.addRow(passing);
    settle();
    EXPECT_EQ(visibleLines(section), 2);
    delete passing;
    EXPECT_EQ(visibleLines(section), 1);
}

TEST(FormSectionTest, HeaderShowsOnlyWhenGiven)
{
    FormSection titled(QStringLiteral("Permissions"));
    FormSection untitled;
    EXPECT_FALSE(titled.header()->isHidden());
    EXPECT_TRUE(untitled.header()->isHidden());
}

} // namespace
} // namespace murvel::test
