#include "app/Translations.h"
#include "common/MurvelError.h"
#include "support/WindowRig.h"
#include "ui/LineLimitedLabel.h"
#include "ui/LoginItemRow.h"
#include "ui/MainWindow.h"
#include "ui/RequiredUpdateNotice.h"
#include "ui/SettingsPane.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace murvel::test {
namespace {

using Pane = AppModel::Pane;
using Stage = ModelDownloadProgress::Stage;

// A text cut without a sign: a label or button shown smaller than its text needs, unless the label ends
// in "…" and gives the whole text as its tooltip.
QStringList clippedTexts(const QWidget& window)
{
    QStringList clipped;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const auto* limited = qobject_cast<const LineLimitedLabel*>(label);
        if (limited && limited->isElided()) {
            if (limited->toolTip() != limited->fullText() || !limited->text().endsWith(QStringLiteral("…")))
                clipped.append(QStringLiteral("cut without tooltip: ") + limited->fullText());
            continue;
        }
        // What Qt's own label needs for the text, whatever the label says of itself.
        const QSize needed = label->wordWrap() ? QSize(0, label->QLabel::heightForWidth(label->width()))
                                               : label->QLabel::sizeHint();
        if (needed.height() > label->height() || needed.width() > label->width())
            clipped.append(QStringLiteral("%1 (needs %2×%3, shown %4×%5)")
                               .arg(label->text())
                               .arg(needed.width())
                               .arg(needed.height())
                               .arg(label->width())
                               .arg(label->height()));
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        const QSize needed = button->sizeHint();
        if (needed.width() > button->width() || needed.height() > button->height())
            clipped.append(QStringLiteral("button %1 (needs %2, shown %3)")
                               .arg(button->text())
                               .arg(needed.width())
                               .arg(button->width()));
    }
    return clipped;
}

struct Screen {
    const char* name;
    QSize size;
};
struct Language {
    const char* name;
    QLocale locale;
};
void PrintTo(const Screen& screen, std::ostream* out)
{
    *out << screen.name;
}
void PrintTo(const Language& language, std::ostream* out)
{
    *out << language.name;
}

class PaneScreenshotTest : public ::testing::TestWithParam<std::tuple<Screen, Language>> {
protected:
    PaneScreenshotTest() { useInterfaceLocale(language().locale); }
    ~PaneScreenshotTest() override { useInterfaceLocale(QLocale(QLocale::English)); }

    const Screen& screen() const { return std::get<0>(GetParam()); }
    const Language& language() const { return std::get<1>(GetParam()); }

    MainWindow& window()
    {
        if (!m_window) {
            m_window = std::make_unique<MainWindow>(rig.model, rig.windowServices());
            QScreen* shownOn = nullptr;
            for (QScreen* candidate : QGuiApplication::screens())
                if (candidate->size() == screen().size)
                    shownOn = candidate;
            EXPECT_NE(shownOn, nullptr) << "the test runs with tests/ui/screens.json";
            if (shownOn) {
                m_window->move(shownOn->availableGeometry().topLeft());
                m_window->setScreen(shownOn);
            }
            m_window->fitToScreen();
            m_window->show();
            settle();
        }
        return *m_window;
    }

    // Saves the window as it is now and checks that it fits the screen and cuts no text.
    void look(const QString& name)
    {
        settle();
        const QString folder = QStringLiteral(MURVEL_BINARY_DIR "/screenshots/panes");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = QStringLiteral("%1/%2-%3-%4.png")
                                 .arg(folder, QLatin1String(screen().name), QLatin1String(language().name), name);
        EXPECT_TRUE(window().grab().save(file));
        EXPECT_EQ(clippedTexts(window()).join(QLatin1Char('\n')).toStdString(), "") << file.toStdString();
        const QRect available = window().screen()->availableGeometry();
        EXPECT_LE(window().frameGeometry().height(), available.height()) << file.toStdString();
        EXPECT_LE(window().frameGeometry().width(), available.width()) << file.toStdString();
    }

    void startDownload()
    {
        rig.stores.pack(VoicePackSize::standard).holdsDownloads = true;
        rig.model.voicePack().select(VoicePackSize::standard);
        rig.model.voicePack().prepare();
        settle();
        rig.stores.sendProgress(VoicePackSize::standard,
                                {Stage::downloading, 0, VoicePackSize(VoicePackSize::standard).model().totalBytes()});
        settle();
    }

    WindowRig rig;
    std::unique_ptr<MainWindow> m_window;
};

TEST_P(PaneScreenshotTest, EveryPaneFitsTheScreenWithNoTextCut)
{
    look(QStringLiteral("1-looking-for-pack"));

    rig.privacy.microphone = MicrophoneStatus::notDetermined;
    rig.privacy.trusted = false;
    rig.start(); // no permission yet, no pack
    look(QStringLiteral("2-setup"));

    rig.privacy.microphone = MicrophoneStatus::authorized;
    rig.privacy.trusted = true;
    rig.model.permissions().refresh();
    startDownload();
    look(QStringLiteral("3-setup-downloading"));

    rig.model.completeSetup();
    look(QStringLiteral("4-home-downloading"));

    rig.stores.failDownload(VoicePackSize::standard,
                            std::make_exception_ptr(MurvelError::message(QCoreApplication::translate(
                                "ModelStore", "Couldn’t download the voice pack. Check your connection and try again."))));
    rig.clock.advance(VoicePack::minimumDownloadAttempt);
    look(QStringLiteral("4-home-download-failed"));

    const QDateTime now = QDateTime::currentDateTimeUtc();
    rig.history.setEntries({
        {QUuid::createUuid(), QStringLiteral("Please book a table for four at seven & send me the address."), now},
        {QUuid::createUuid(), QString::fromUtf8("下周一上午十点在三楼会议室讨论新版本的发布计划，请提前准备好各自负责部分的进度。"),
         now.addSecs(-5 * 3600)},
        {QUuid::createUuid(), QStringLiteral("Call the garage about the tyres."), now.addDays(-3)},
    });
    rig.model.setPane(Pane::history);
    look(QStringLiteral("5-history"));

    rig.loginItem.failsChanges = true;
    rig.model.setPane(Pane::settings);
    settle();
    for (LoginItemRow* row : window().findChildren<LoginItemRow*>())
        if (row->isVisible())
            row->setWanted(true);
    look(QStringLiteral("6-settings"));
    auto* scroll = window().settingsPane()->findChild<QScrollArea*>();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    look(QStringLiteral("6-settings-end"));

    rig.model.setPane(Pane::privacy);
    look(QStringLiteral("7-privacy"));

    rig.requireUpdate();
    rig.model.setPane(Pane::home);
    window().activateWindow();
    // With the keyboard focus, to see its ring.
    window().findChild<RequiredUpdateNotice*>()->updateButton()->setFocus(Qt::TabFocusReason);
    look(QStringLiteral("8-home-update-required"));
}

INSTANTIATE_TEST_SUITE_P(
    ScreensAndLanguages, PaneScreenshotTest,
    ::testing::Combine(::testing::Values(Screen{"1366x768", {1366, 768}}, Screen{"1600x1000", {1600, 1000}}),
                       ::testing::Values(Language{"en", QLocale(QLocale::English, QLocale::UnitedStates)},
                                         Language{"zh_CN", QLocale(QLocale::Chinese, QLocale::China)})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

} // namespace
} // namespace murvel::test
