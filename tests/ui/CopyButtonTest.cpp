#include "app/Translations.h"
#include "fakes/FakeClock.h"
#include "fakes/FakePasteboard.h"
#include "support/EventLoop.h"
#include "ui/CopyButton.h"

#include <QToolButton>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

using namespace std::chrono_literals;
using Feedback = CopyButton::Feedback;

class CopyButtonTest : public ::testing::Test {
protected:
    CopyButtonTest()
    {
        button.setText(QStringLiteral("dictated words"));
        button.show();
    }

    ~CopyButtonTest() override
    {
        // A reset still waiting ends once the button is gone, before the clock goes.
        owned.reset();
        settle();
    }

    void click()
    {
        button.button().click();
        settle(); // the reset task starts on the next turn of the event loop
    }

    void advance(Clock::Duration by)
    {
        clock.advance(by);
        settle();
    }

    FakePasteboard pasteboard;
    FakeClock clock;
    std::unique_ptr<CopyButton> owned = std::make_unique<CopyButton>(pasteboard, clock);
    CopyButton& button = *owned;
};

TEST_F(CopyButtonTest, ShowsTheResultOfACopyForTwoSeconds)
{
    const struct {
        bool writeFails;
        Feedback feedback;
        const char* symbol;
        const char* text;
    } cases[] = {
        {false, Feedback::copied, "checkmark", "Copied"},
        {true, Feedback::failed, "warning", "Couldn’t copy. Try again."},
    };
    for (const auto& c : cases) {
        pasteboard.failsWrites = c.writeFails;
        click();
        EXPECT_EQ(button.feedback(), c.feedback) << c.text;
        EXPECT_EQ(CopyButton::symbol(button.feedback()), QLatin1String(c.symbol));
        EXPECT_EQ(button.button().toolTip(), QString::fromUtf8(c.text));
        EXPECT_EQ(button.button().accessibleDescription(), QString::fromUtf8(c.text));
        EXPECT_EQ(button.button().accessibleName(), QStringLiteral("Copy"));

        advance(2s - 1ms);
        EXPECT_EQ(button.feedback(), c.feedback) << c.text;
        advance(1ms);
        EXPECT_EQ(button.feedback(), std::nullopt) << c.text;
        EXPECT_EQ(CopyButton::symbol(button.feedback()), QStringLiteral("copy"));
        EXPECT_EQ(button.button().toolTip(), QStringLiteral("Copy"));
        EXPECT_EQ(button.button().accessibleDescription(), QString());
    }
}

TEST_F(CopyButtonTest, PutsTheTextOnTheClipboard)
{
    click();
    ASSERT_EQ(pasteboard.items().size(), 1);
    EXPECT_EQ(pasteboard.items().first().data(PasteboardItem::stringType), QByteArray("dictated words"));
}

TEST_F(CopyButtonTest, ASecondCopyRestartsTheTwoSeconds)
{
    click();
    advance(1s);
    pasteboard.failsWrites = true;
    click();
    advance(1500ms); // two seconds after the first copy: the second one's result stays
    EXPECT_EQ(button.feedback(), Feedback::failed);
    advance(500ms);
    EXPECT_EQ(button.feedback(), std::nullopt);
}

TEST_F(CopyButtonTest, ANewTextDropsTheFeedbackAtOnce)
{
    click();
    advance(1500ms);
    button.setText(QStringLiteral("other words"));
    EXPECT_EQ(button.feedback(), std::nullopt);
    EXPECT_EQ(CopyButton::symbol(button.feedback()), QStringLiteral("copy"));

    // The first copy's wait is over: it must not cut the next copy's feedback short.
    click();
    advance(500ms);
    EXPECT_EQ(button.feedback(), Feedback::copied);
    EXPECT_EQ(pasteboard.items().first().data(PasteboardItem::stringType), QByteArray("other words"));
}

TEST_F(CopyButtonTest, HidingDropsTheFeedback)
{
    click();
    button.hide();
    EXPECT_EQ(button.feedback(), std::nullopt);
}

TEST_F(CopyButtonTest, AnEmptyTextCannotBeCopied)
{
    button.setText(QString());
    EXPECT_FALSE(button.button().isEnabled());
    click();
    EXPECT_EQ(button.feedback(), std::nullopt);
    EXPECT_EQ(pasteboard.writeCount(), 0);
    button.setText(QStringLiteral("x"));
    EXPECT_TRUE(button.button().isEnabled());
}

TEST_F(CopyButtonTest, TheTitleNamesTheButton)
{
    button.setTitle(QStringLiteral("Copy Latest"));
    EXPECT_EQ(button.button().toolTip(), QStringLiteral("Copy Latest"));
    EXPECT_EQ(button.button().accessibleName(), QStringLiteral("Copy Latest"));
    EXPECT_EQ(button.size(), QSize(24, 24));
}

TEST(CopyButtonTranslation, FeedbackSpeaksChinese)
{
    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    const QString copied = CopyButton::feedbackText(Feedback::copied);
    const QString failed = CopyButton::feedbackText(Feedback::failed);
    useInterfaceLocale(QLocale(QLocale::English));
    EXPECT_EQ(copied, QString::fromUtf8("已复制"));
    EXPECT_EQ(failed, QString::fromUtf8("无法复制，请重试。"));
}

} // namespace
} // namespace murvel::test
