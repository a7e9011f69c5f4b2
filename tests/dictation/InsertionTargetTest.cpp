#include "dictation/TextInsertion.h"
#include "fakes/FakeDesktop.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace murvel::test {
namespace {

constexpr qint64 kEditor = FakeDesktop::editor;
constexpr qint64 kBrowser = FakeDesktop::browser;

class InsertionTargetSearch : public ::testing::Test, protected FakeDesktop {
protected:
    // Runs the search to its end, letting the fake clock run through every pause.
    std::optional<InsertionTarget> search(std::stop_source stop = {})
    {
        std::optional<std::optional<InsertionTarget>> result;
        collect(insertion.captureTarget(stop.get_token()), result);
        for (int i = 0; i < 10 && !result; ++i)
            clock.advance(120ms);
        EXPECT_TRUE(result.has_value()) << "search did not finish";
        return result.value_or(std::nullopt);
    }

    static QCoro::Task<> collect(QCoro::Task<std::optional<InsertionTarget>> task,
                                 std::optional<std::optional<InsertionTarget>>& out)
    {
        out = co_await task;
    }

    static std::shared_ptr<FakeElement> field(int id, qint64 process, AXReply<QString> subrole = {ax::noValue, {}})
    {
        return textField(id, process, std::move(subrole));
    }

    TextInsertion insertion{services()};
};

struct PasswordCase {
    const char* name;
    AXReply<QString> subrole;
    bool isPassword;
};

TEST_F(InsertionTargetSearch, FocusedFieldOfAnotherApplicationIsTheTarget)
{
    for (const auto& c : {PasswordCase{"secure", {ax::success, "AXSecureTextField"}, true},
                          PasswordCase{"search", {ax::success, "AXSearchField"}, false},
                          PasswordCase{"none", {ax::noValue, {}}, false},
                          PasswordCase{"failing", {ax::cannotComplete, {}}, false}}) {
        auto element = field(1, kEditor, c.subrole);
        accessibility.focusSequence = {focusOn(element)};
        const auto target = search();
        ASSERT_TRUE(target) << c.name;
        EXPECT_EQ(target->processID, kEditor);
        EXPECT_EQ(target->name, "Editor");
        EXPECT_EQ(target->field, element);
        EXPECT_EQ(target->isPassword, c.isPassword) << c.name;
    }
}

TEST_F(InsertionTargetSearch, FocusedWindowIsRereadThreeTimesThenApplicationModeIsUsed)
{
    auto window = std::make_shared<FakeElement>(1, kEditor, "AXWindow");
    accessibility.focusSequence = {focusOn(window)};
    const auto start = clock.now();
    std::optional<std::optional<InsertionTarget>> result;
    collect(insertion.captureTarget({}), result);
    clock.advance(359ms);
    EXPECT_FALSE(result) << "three pauses of 120 ms come first";
    clock.advance(1ms);
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(accessibility.focusQueries, 4);
    EXPECT_EQ(clock.now() - start, 360ms);
    EXPECT_FALSE((*result)->isFieldMode());
    EXPECT_EQ((*result)->processID, kEditor);
}

TEST_F(InsertionTargetSearch, FieldThatAppearsDuringTheRereadsIsTaken)
{
    auto element = field(2, kEditor);
    accessibility.focusSequence = {focusFailure(ax::cannotComplete), focusOn(element)};
    const auto target = search();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->field, element);
    EXPECT_EQ(accessibility.focusQueries, 2);
}

TEST_F(InsertionTargetSearch, SwitchingApplicationsStopsTheRereads)
{
    workspace.frontmost = {kEditor, kBrowser};
    accessibility.focusSequence = {focusFailure(ax::noValue)};
    const auto target = search();
    EXPECT_EQ(accessibility.focusQueries, 1);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->processID, kEditor);
    EXPECT_FALSE(target->isFieldMode());
}

TEST_F(InsertionTargetSearch, RereadFindingAnotherProcessIsIgnored)
{
    accessibility.focusSequence = {focusFailure(ax::noValue), focusOn(field(3, kBrowser))};
    const auto target = search();
    EXPECT_EQ(accessibility.focusQueries, 2);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->processID, kEditor);
    EXPECT_FALSE(target->isFieldMode());
}

// A busy X server names neither the application in front nor, through it, the focus: that is no answer.
TEST_F(InsertionTargetSearch, FocusIsRereadWhileTheWindowSystemHasNotSaidWhichApplicationIsInFront)
{
    constexpr qint64 unanswered = FakeWorkspace::unanswered;
    auto element = field(9, kEditor);
    workspace.frontmost = {unanswered, unanswered, kEditor};
    accessibility.focusSequence = {focusFailure(ax::cannotComplete), focusFailure(ax::cannotComplete), focusOn(element)};
    const auto target = search();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->field, element);
    EXPECT_EQ(accessibility.focusQueries, 3);

    // Named only during the rereads, the application takes the words when its focus stays unknown.
    workspace.frontmost = {unanswered, kEditor};
    accessibility.focusSequence = {focusFailure(ax::cannotComplete)};
    const auto application = search();
    ASSERT_TRUE(application);
    EXPECT_EQ(application->processID, kEditor);
    EXPECT_FALSE(application->isFieldMode());

    // Never named: the rereads are bounded as for any application, and nothing is the target.
    workspace.frontmost = {unanswered};
    accessibility.focusQueries = 0;
    EXPECT_FALSE(search());
    EXPECT_EQ(accessibility.focusQueries, 4);
}

TEST_F(InsertionTargetSearch, NoTargetWhenMurvelHasTheKeyboardOrNothingElseIsInFront)
{
    accessibility.focusSequence = {focusOn(field(4, workspace.ownID))};
    EXPECT_FALSE(search());

    workspace.frontmost = {workspace.ownID};
    accessibility.focusSequence = {focusFailure(ax::noValue)};
    EXPECT_FALSE(search());
    EXPECT_EQ(accessibility.focusQueries, 2) << "no rereads without another application in front";
}

TEST_F(InsertionTargetSearch, FocusThatTakesNoTypedTextIsNoTarget)
{
    for (const auto& [editable, isTarget] : {std::pair{AXReply<bool>{ax::success, false}, false},
                                             std::pair{AXReply<bool>{ax::success, true}, true},
                                             std::pair{AXReply<bool>{ax::cannotComplete, {}}, true}}) {
        auto readOnly = field(1, kEditor);
        readOnly->editable = editable;
        accessibility.focusSequence = {focusOn(readOnly)};
        EXPECT_EQ(search().has_value(), isTarget) << "status " << editable.status;
    }
}

TEST_F(InsertionTargetSearch, FieldOfAQuitApplicationFallsBackToTheFrontmostOne)
{
    accessibility.focusSequence = {focusOn(field(5, 999))};
    const auto target = search();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->processID, kEditor);
    EXPECT_FALSE(target->isFieldMode());
}

TEST_F(InsertionTargetSearch, FailingFocusQueryIsNotRereadAndUsesApplicationMode)
{
    accessibility.focusSequence = {focusFailure(-25211)};
    accessibility.applicationFocus.insert(kEditor, focusOn(field(6, kEditor, {ax::success, "AXSecureTextField"})));
    const auto target = search();
    EXPECT_EQ(accessibility.focusQueries, 1);
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->isFieldMode());
    EXPECT_TRUE(target->isPassword) << "the application's own focus tells a password field";
}

TEST_F(InsertionTargetSearch, ApplicationWithoutANameIsTheOriginalApp)
{
    workspace.launch(kEditor, "");
    accessibility.focusSequence = {focusOn(field(7, kEditor))};
    const auto target = search();
    ASSERT_TRUE(target);
    EXPECT_EQ(target->name, "the original app");
}

TEST_F(InsertionTargetSearch, StoppedBeforeTheFirstReadingAnswersNoTarget)
{
    accessibility.gate = std::make_shared<AsyncEvent>();
    accessibility.focusSequence = {focusOn(field(8, kEditor))};
    std::stop_source stop;
    std::optional<std::optional<InsertionTarget>> result;
    collect(insertion.captureTarget(stop.get_token()), result);
    stop.request_stop();
    accessibility.gate->set();
    settle();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
}

} // namespace
} // namespace murvel::test
