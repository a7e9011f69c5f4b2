#include "support/FocusFixtureProcess.h"
#include "support/LogCollector.h"
#include "support/X11Desktop.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

class FocusFixture : public ::testing::Test, protected X11Desktop {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MURVEL_TEST_ENV"))
            GTEST_SKIP() << "needs scripts/with-test-env.sh";
        const auto desktop = services();
        ASSERT_TRUE(desktop);
        insertion.emplace(*desktop);
        fixture.start(workspace);
    }

    std::optional<InsertionTarget> search() { return captureTarget(*insertion); }

    FocusFixtureProcess fixture;
    std::optional<TextInsertion> insertion;
};

TEST_F(FocusFixture, FindsTheFocusedFieldItsProcessAndWhetherItIsAPassword)
{
    ASSERT_TRUE(accessibility.isTrusted());
    auto target = search();
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->isFieldMode());
    EXPECT_EQ(target->processID, fixture.processID());
    EXPECT_FALSE(target->name.isEmpty());
    EXPECT_FALSE(target->isPassword);

    fixture.send("focus password");
    target = search();
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->isFieldMode());
    EXPECT_TRUE(target->isPassword);
}

TEST_F(FocusFixture, FollowsTheFocusThroughItsEventsWithoutWalkingTheWindow)
{
    LogCollector logs;
    std::optional<InsertionTarget> plain;
    for (int round = 0; round < 2; ++round) {
        fixture.send("focus password");
        const auto password = search();
        ASSERT_TRUE(password && password->isFieldMode());
        EXPECT_TRUE(password->isPassword) << "round " << round;

        fixture.send("focus plain");
        const auto target = search();
        ASSERT_TRUE(target && target->isFieldMode());
        EXPECT_FALSE(target->isPassword) << "round " << round;
        if (plain)
            EXPECT_TRUE(target->field->isSameObject(*plain->field)) << "the same field, found again";
        plain = target;
    }
    EXPECT_FALSE(logs.lines().join('\n').contains(QLatin1String("found by walking"))) << logs.lines().join('\n').toStdString();
}

TEST_F(FocusFixture, PasteKeystrokeReachesTheFocusedFieldOnlyOfTheNamedProcess)
{
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard"});
    ASSERT_TRUE(xclip.waitForStarted(5000));
    xclip.write("pasted words");
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished(5000));

    ASSERT_TRUE(keys.canPostEvents());
    EXPECT_FALSE(keys.postPaste(fixture.processID() + 100000)) << "another process has the focus";
    ASSERT_TRUE(keys.postPaste(fixture.processID()));
    EXPECT_TRUE(fixture.printed("plain: pasted words")) << fixture.output().constData();
}

TEST(X11KeySender, PasteKeysFollowTheWindowClass)
{
    const PasteKeys controlV{PasteKeys::Source::clipboard, "Ctrl+V"};
    const PasteKeys controlShiftV{PasteKeys::Source::clipboard, "Ctrl+Shift+V"};
    const PasteKeys shiftInsert{PasteKeys::Source::primarySelection, "Shift+Insert"};
    const std::pair<const char*, PasteKeys> cases[] = {
        {"XTerm", shiftInsert},         {"URxvt", shiftInsert},    {"konsole", controlShiftV},
        {"Gnome-terminal", controlShiftV}, {"kitty", controlShiftV}, {"Xfce4-terminal", controlShiftV},
        {"murvel_focus_fixture", controlV}, {"Firefox", controlV},  {"", controlV},
    };
    for (const auto& [windowClass, keys] : cases)
        EXPECT_EQ(X11KeySender::pasteKeysOfClass(windowClass), keys) << windowClass;
}

} // namespace
} // namespace murvel::test
