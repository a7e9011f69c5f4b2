#include "app/Translations.h"
#include "fakes/MemorySettings.h"
#include "platform/qt/QtUpdatePrompt.h"
#include "support/EventLoop.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

using Choice = UpdatePrompt::Choice;

UpdateItem release(bool informationOnly = false)
{
    UpdateItem item;
    item.versionString = QStringLiteral("200");
    item.displayVersionString = QStringLiteral("2.0");
    item.isInformationOnly = informationOnly;
    if (!informationOnly)
        item.fileUrl = QUrl(QStringLiteral("https://updates.example.org/Murvel-2.0.deb"));
    return item;
}

QCoro::Task<> answerInto(UpdatePrompt& prompt, UpdateItem item, std::stop_token stop, std::optional<Choice>* answer)
{
    *answer = co_await prompt.offer(std::move(item), stop);
}

QMessageBox* shownBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

QAbstractButton* buttonCalled(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* button : box.buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

TEST(QtUpdatePrompt, TheOfferNamesBothVersionsAndAsksOnlyWhenThereIsSomethingToInstall)
{
    EXPECT_EQ(QtUpdatePrompt::offerText(release(), QStringLiteral("1.0")),
              QStringLiteral("Murvel 2.0 is available. You have 1.0. Would you like to install it now?"));
    EXPECT_EQ(QtUpdatePrompt::offerText(release(true), QStringLiteral("1.0")),
              QStringLiteral("Murvel 2.0 is available. You have 1.0."));

    MemorySettings settings;
    settings.setValue("AppleLanguages", QStringList{"zh-Hans"});
    useInterfaceLocale(interfaceLocale(settings));
    const QString chinese = QtUpdatePrompt::offerText(release(), QStringLiteral("1.0"));
    useInterfaceLocale(QLocale(QLocale::English));
    EXPECT_EQ(chinese, QString::fromUtf8("Murvel 2.0 已发布。你当前的版本是 1.0。要现在安装吗？"));
}

TEST(QtUpdatePrompt, TheUsersButtonIsTheAnswer)
{
    struct Row {
        const char* button;
        Choice choice;
    };
    for (const Row& row : {Row{"Install Update", Choice::install}, Row{"Later", Choice::later}}) {
        SCOPED_TRACE(row.button);
        QtUpdatePrompt prompt(QStringLiteral("1.0"));
        std::optional<Choice> answer;
        auto task = answerInto(prompt, release(), {}, &answer);
        QMessageBox* box = shownBox();
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isModal()) << "the application keeps working meanwhile";
        settle();
        EXPECT_EQ(answer, std::nullopt);

        QAbstractButton* button = buttonCalled(*box, QString::fromLatin1(row.button));
        ASSERT_NE(button, nullptr);
        button->click();
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer, row.choice);
        EXPECT_TRUE(waitUntil([] { return shownBox() == nullptr; }));
    }
}

TEST(QtUpdatePrompt, AWithdrawnOfferClosesAndAnswersLater)
{
    QtUpdatePrompt prompt(QStringLiteral("1.0"));
    std::stop_source stop;
    std::optional<Choice> answer;
    auto task = answerInto(prompt, release(), stop.get_token(), &answer);
    ASSERT_NE(shownBox(), nullptr);
    stop.request_stop();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer, Choice::later);
    EXPECT_TRUE(waitUntil([] { return shownBox() == nullptr; }));
}

TEST(QtUpdatePrompt, TextsFromTheFeedAreShownAsPlainText)
{
    UpdateItem item = release();
    item.displayVersionString = QStringLiteral("<a href=\"https://example.org/\">2.0</a>");
    QtUpdatePrompt prompt(QStringLiteral("1.0"));
    std::stop_source stop;
    std::optional<Choice> answer;
    auto task = answerInto(prompt, item, stop.get_token(), &answer);
    QMessageBox* box = shownBox();
    ASSERT_NE(box, nullptr);
    int shown = 0;
    for (const QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text().contains(item.displayVersionString)) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            ++shown;
        }
    }
    EXPECT_EQ(shown, 1);
    stop.request_stop();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
}

} // namespace
} // namespace murvel::test
