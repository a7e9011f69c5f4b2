#include "app/History.h"
#include "app/Translations.h"
#include "fakes/FakeClock.h"
#include "fakes/FakePasteboard.h"
#include "fakes/MemorySettings.h"
#include "support/EventLoop.h"
#include "ui/CopyButton.h"
#include "ui/HistoryPane.h"
#include "ui/HistoryRow.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUndoStack>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

class HistoryPaneTest : public ::testing::Test {
protected:
    ~HistoryPaneTest() override
    {
        // The copy buttons' waits end before the clock goes.
        pane.reset();
        settle();
    }

    QString path() const { return folder.path() + QStringLiteral("/Murvel/History.json"); }

    History& makeHistory(bool saved)
    {
        settings.setValue("SavesHistory", saved);
        // Entries a millisecond apart: dates decide where an undone deletion puts an entry back.
        const QDateTime start = QDateTime::currentDateTimeUtc();
        history = std::make_unique<History>(path(), settings, nullptr, [start, ticks = 0]() mutable {
            return start.addMSecs(ticks++);
        });
        return *history;
    }

    HistoryPane& makePane()
    {
        pane = std::make_unique<HistoryPane>(*history, pasteboard, clock);
        pane->setUndoStack(&undoStack);
        pane->resize(560, 420);
        pane->show();
        settle();
        return *pane;
    }

    // The entries' texts in the order the rows are laid out, top to bottom.
    QStringList shownTexts() const
    {
        QList<HistoryRow*> rows = pane->findChildren<HistoryRow*>();
        rows.removeIf([](HistoryRow* row) { return !row->isVisible(); });
        std::sort(rows.begin(), rows.end(), [](HistoryRow* a, HistoryRow* b) { return a->y() < b->y(); });
        QStringList texts;
        for (HistoryRow* row : rows)
            texts.append(row->textLabel().text());
        return texts;
    }

    QPushButton* confirmationButton(const QString& text) const
    {
        for (QAbstractButton* button : pane->confirmation()->buttons()) {
            if (button->text() == text)
                return qobject_cast<QPushButton*>(button);
        }
        return nullptr;
    }

    QTemporaryDir folder;
    MemorySettings settings;
    FakePasteboard pasteboard;
    FakeClock clock;
    QUndoStack undoStack;
    std::unique_ptr<History> history;
    std::unique_ptr<HistoryPane> pane;
};

TEST_F(HistoryPaneTest, EmptyHistorySaysWhereDictationsGo)
{
    const struct {
        bool saved;
        const char* description;
        const char* footer;
    } cases[] = {
        {true, "Your dictations will appear here, stored only on this computer.", "Stored only on this computer"},
        {false, "History is off. Turn on Save History in Settings to keep your dictations here.",
         "Only the latest result is kept, until you quit"},
    };
    for (const auto& c : cases) {
        makeHistory(c.saved);
        makePane();
        EXPECT_TRUE(pane->showsEmptyState()) << c.footer;
        EXPECT_EQ(pane->emptyDescriptionLabel().text(), QString::fromUtf8(c.description));
        EXPECT_EQ(pane->footer().text(), QString::fromUtf8(c.footer));
        EXPECT_FALSE(pane->clearButton().isEnabled());
    }
}

TEST_F(HistoryPaneTest, FollowsTheHistoryAsItChanges)
{
    makeHistory(true);
    makePane();
    history->add(QStringLiteral("<b>first</b> & more"));
    history->add(QStringLiteral("second"));
    settle();
    EXPECT_FALSE(pane->showsEmptyState());
    EXPECT_TRUE(pane->clearButton().isEnabled());
    EXPECT_EQ(shownTexts(), (QStringList{"second", "<b>first</b> & more"}));
    HistoryRow* first = pane->row(history->entries()[1].id);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->textLabel().textFormat(), Qt::PlainText); // dictated words are never markup
    // The pane reads the wall clock: a slow run may already be a second or two past the dictation.
    const QString date = first->dateLabel().text();
    EXPECT_TRUE(date == QStringLiteral("now") || date.endsWith(QStringLiteral(" ago"))) << date.toStdString();
    EXPECT_EQ(first->copyButton().text(), QStringLiteral("<b>first</b> & more"));

    history->setSaved(false);
    settle();
    EXPECT_EQ(shownTexts(), QStringList{"second"});
    EXPECT_EQ(pane->footer().text(), QStringLiteral("Only the latest result is kept, until you quit"));
}

TEST_F(HistoryPaneTest, DeletedEntryComesBackInItsPlaceWithUndo)
{
    makeHistory(true);
    for (const char* text : {"oldest", "middle", "newest"})
        history->add(QString::fromLatin1(text));
    makePane();
    HistoryRow* newest = pane->row(history->entries()[0].id);
    newest->copyButton().button().click();
    settle();

    pane->row(history->entries()[1].id)->deleteButton().click();
    settle();
    EXPECT_EQ(shownTexts(), (QStringList{"newest", "oldest"}));
    // The other rows stay the same widgets, with their state.
    EXPECT_EQ(pane->row(history->entries()[0].id), newest);
    EXPECT_EQ(newest->copyButton().feedback(), CopyButton::Feedback::copied);

    undoStack.undo();
    settle();
    EXPECT_EQ(shownTexts(), (QStringList{"newest", "middle", "oldest"}));
    EXPECT_EQ(History::decode([&] {
                  QFile file(path());
                  file.open(QIODevice::ReadOnly);
                  return file.readAll();
              }())->size(),
              3);
}

TEST_F(HistoryPaneTest, ClearingAsksFirstAndLeavesNothingToUndo)
{
    makeHistory(true);
    history->add(QStringLiteral("one"));
    history->add(QStringLiteral("two"));
    makePane();
    pane->row(history->entries()[0].id)->deleteButton().click();
    settle();
    ASSERT_TRUE(undoStack.canUndo());

    pane->clearButton().click();
    ASSERT_TRUE(pane->confirmsClearing());
    EXPECT_EQ(pane->confirmation()->text(), QStringLiteral("Clear All History?"));
    EXPECT_EQ(pane->confirmation()->informativeText(), QStringLiteral("This can’t be undone."));
    QPushButton* clear = confirmationButton(QStringLiteral("Clear All"));
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(pane->confirmation()->buttonRole(clear), QMessageBox::DestructiveRole);

    pane->confirmation()->button(QMessageBox::Cancel)->click();
    settle();
    EXPECT_FALSE(pane->confirmsClearing());
    EXPECT_EQ(shownTexts(), QStringList{"one"});

    pane->clearButton().click();
    confirmationButton(QStringLiteral("Clear All"))->click();
    settle();
    EXPECT_FALSE(pane->confirmsClearing());
    EXPECT_TRUE(pane->showsEmptyState());
    EXPECT_FALSE(pane->clearButton().isEnabled());
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_FALSE(undoStack.canUndo());
    undoStack.undo();
    EXPECT_TRUE(history->entries().isEmpty());
}

TEST_F(HistoryPaneTest, SpeaksChinese)
{
    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    makeHistory(false);
    history->add(QStringLiteral("words"));
    makePane();
    const QString footer = pane->footer().text();
    const QString title = pane->windowTitle();
    const QString deleteTip = pane->row(history->entries().first().id)->deleteButton().toolTip();
    useInterfaceLocale(QLocale(QLocale::English));
    EXPECT_EQ(footer, QString::fromUtf8("仅保留最近一次结果，退出后清除"));
    EXPECT_EQ(title, QString::fromUtf8("历史记录"));
    EXPECT_EQ(deleteTip, QString::fromUtf8("删除（按 Ctrl+Z 撤销）"));
}

TEST_F(HistoryPaneTest, DatesFollowTheInterfaceLanguage)
{
    const struct {
        QLocale language;
        QString date;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("3 hours ago")},
        {QLocale(QLocale::Chinese, QLocale::China), QString::fromUtf8("3小时前")},
    };
    for (const auto& c : cases) {
        useInterfaceLocale(c.language);
        makeHistory(true);
        history->setEntries({{QUuid::createUuid(), QStringLiteral("words"), QDateTime::currentDateTimeUtc().addSecs(-3 * 3600)}});
        makePane();
        const QString date = pane->row(history->entries().first().id)->dateLabel().text();
        useInterfaceLocale(QLocale(QLocale::English));
        EXPECT_EQ(date, c.date) << c.language.name().toStdString();
    }
}

// Pictures of the pane for people to look at; nothing compares them.
TEST_F(HistoryPaneTest, SavesScreenshots)
{
    const QString screenshots = QStringLiteral(MURVEL_BINARY_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(screenshots));
    makeHistory(true);
    makePane();
    EXPECT_TRUE(pane->grab().save(screenshots + QStringLiteral("/history-empty.png")));

    const QDateTime now = QDateTime::currentDateTimeUtc();
    history->setEntries({
        {QUuid::createUuid(), QStringLiteral("Remind me to send the quarterly figures to Anna before Friday."), now},
        {QUuid::createUuid(),
         QStringLiteral("The meeting moved to Thursday afternoon, so we can take the morning to go through the "
                        "draft together and still have time to change the slides."),
         now.addSecs(-3 * 3600)},
        {QUuid::createUuid(), QString::fromUtf8("今天下午三点开会，请大家准时参加。"), now.addDays(-1)},
        {QUuid::createUuid(), QStringLiteral("Buy milk, eggs and bread."), now.addDays(-9)},
    });
    pane->row(history->entries()[0].id)->copyButton().button().click();
    settle();
    EXPECT_TRUE(pane->grab().save(screenshots + QStringLiteral("/history-entries.png")));

    useInterfaceLocale(QLocale(QLocale::Chinese, QLocale::China));
    makePane();
    EXPECT_TRUE(pane->grab().save(screenshots + QStringLiteral("/history-entries-zh_CN.png")));
    useInterfaceLocale(QLocale(QLocale::English));
}

} // namespace
} // namespace murvel::test
