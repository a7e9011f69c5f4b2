#include "app/MurvelMenu.h"

#include "app/AppUpdater.h"
#include "app/History.h"
#include "dictation/CopyToClipboard.h"
#include "shortcuts/ShortcutCenter.h"
#include "voicepack/VoicePack.h"

#include <QAccessible>
#include <QAction>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

namespace murvel {

namespace {

using Item = MurvelMenu::Item;
using Command = MurvelMenu::Command;
using Kind = MurvelMenu::Item::Kind;

Item button(const QString& title, Command command, bool enabled = true)
{
    return {Kind::button, title, enabled, command, {}};
}

Item text(const QString& title)
{
    return {Kind::text, title, false, std::nullopt, {}};
}

Item divider()
{
    return {};
}

// Menu texts treat "&" as a mnemonic marker; titles are shown as they are.
QString escapedMnemonics(QString title)
{
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString unescapedMnemonics(QString title)
{
    return title.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

} // namespace

MurvelMenu::MurvelMenu(AppModel& app, AppUpdater& updater, Pasteboard& pasteboard, std::function<void()> quit,
                       QObject* parent)
    : QObject(parent), m_app(app), m_updater(updater), m_pasteboard(pasteboard), m_quit(std::move(quit))
{
    followModels();
    refresh();
}

QString MurvelMenu::triggerSuffix(const std::optional<QString>& triggerDescription)
{
    return triggerDescription ? tr(" (%1)").arg(*triggerDescription) : QString();
}

QString MurvelMenu::downloadPercentage(const ModelDownloadProgress& progress, const QLocale& locale)
{
    const double fraction =
        progress.totalBytes < 1 ? 0.0 : double(progress.completedBytes) / double(progress.totalBytes);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString formatted =
        icu::number::NumberFormatter::withLocale(icu::Locale(locale.name().toLatin1().constData()))
            .unit(icu::MeasureUnit::getPercent())
            .scale(icu::number::Scale::powerOfTen(2))
            .precision(icu::number::Precision::integer())
            .formatDouble(fraction, status)
            .toString(status);
    if (U_FAILURE(status))
        return locale.toString(qRound(fraction * 100)) + locale.percent();
    return QString(reinterpret_cast<const QChar*>(formatted.getBuffer()), formatted.length());
}

QString MurvelMenu::idleTitle(const State& state, const QLocale& locale)
{
    using BlockerKind = AppModel::Blocker::Kind;
    if (!state.blocker)
        return tr("Start Dictation") + triggerSuffix(state.triggerDescription);
    switch (state.blocker->kind) {
    case BlockerKind::update:
        return state.blocker->title;
    case BlockerKind::voicePackDownloading:
        return tr("Downloading the voice pack… %1").arg(downloadPercentage(state.progress, locale));
    case BlockerKind::permissions:
    case BlockerKind::voicePackLoading:
    case BlockerKind::voicePackRemoving:
    case BlockerKind::voicePackMissing:
    case BlockerKind::voicePackFailed:
        break;
    }
    if (state.inWindow)
        return state.hasCompletedSetup ? tr("Dictation isn’t ready. See Home for details.")
                                       : tr("Finish setting up to dictate");
    return state.hasCompletedSetup ? tr("Dictation isn’t ready. Open Murvel for details.")
                                   : tr("Open Murvel to finish setting up");
}

QList<MurvelMenu::Item> MurvelMenu::items(const State& state, const QLocale& locale)
{
    QList<Item> items;
    switch (state.phase) {
    case Dictation::Phase::idle:
        items << button(idleTitle(state, locale), Command::toggle, !state.blocker);
        break;
    case Dictation::Phase::recording:
        items << button(tr("Finish") + triggerSuffix(state.triggerDescription), Command::toggle)
              << button(tr("Cancel (Esc)"), Command::cancel);
        break;
    case Dictation::Phase::finishing:
        items << text(tr("Transcribing…")) << button(tr("Cancel"), Command::cancel);
        break;
    case Dictation::Phase::cancelling:
        items << text(tr("Cancelling…"));
        break;
    case Dictation::Phase::inserting:
        items << text(tr("Inserting…"));
        break;
    }
    if (state.isInstallingUpdate && state.dictationBusy)
        items << text(tr("The update will install after dictation finishes…"));
    items << divider();
    items << button(tr("Copy Latest Dictation"), Command::copyLatest, state.hasLatestDictation);
    items << button(tr("History"), Command::showHistory);
    if (!state.inWindow)
        items << button(tr("Open Murvel"), Command::openMurvel);
    if (state.hasRequiredUpdate)
        items << button(tr("Update to Continue Dictating…"), Command::checkForUpdates, state.canCheckForUpdatesNow);
    else if (state.availableUpdateVersion)
        items << button(tr("Update Available (%1)…").arg(*state.availableUpdateVersion), Command::checkForUpdates,
                        state.canCheckForUpdatesNow);
    if (state.inWindow)
        return items;
    items << divider();
    Item quit = button(tr("Quit Murvel"), Command::quit);
    quit.shortcut = QKeySequence(Qt::CTRL | Qt::Key_Q);
    items << quit;
    return items;
}

MurvelMenu::State MurvelMenu::state() const
{
    const Dictation& dictation = m_app.dictation();
    return {
        .phase = dictation.phase(),
        .dictationBusy = dictation.isBusy(),
        .blocker = m_app.blocker(),
        .triggerDescription = m_app.shortcut().triggerDescription(),
        .hasCompletedSetup = m_app.hasCompletedSetup(),
        .progress = m_app.voicePack().progress(),
        .hasLatestDictation = m_app.history().latest().has_value(),
        .isInstallingUpdate = m_updater.isInstalling(),
        .hasRequiredUpdate = m_updater.hasRequiredUpdate(),
        .availableUpdateVersion = m_updater.availableUpdateVersion(),
        .canCheckForUpdatesNow = m_updater.canCheckNow(),
        .inWindow = !m_quit,
    };
}

void MurvelMenu::followModels()
{
    // Read again on opening too: the dictation's pending clipboard restoration has no signal of its own.
    connect(&m_menu, &QMenu::aboutToShow, this, &MurvelMenu::refresh);
    connect(&m_app, &AppModel::readinessChanged, this, &MurvelMenu::refresh);
    connect(&m_app, &AppModel::hasCompletedSetupChanged, this, &MurvelMenu::refresh);
    connect(&m_app.dictation(), &Dictation::phaseChanged, this, &MurvelMenu::refresh);
    connect(&m_app.voicePack(), &VoicePack::progressChanged, this, &MurvelMenu::refresh);
    connect(&m_app.history(), &History::entriesChanged, this, &MurvelMenu::refresh);
    for (auto changed : {&AppUpdater::isInstallingChanged, &AppUpdater::requiredUpdateVersionChanged,
                         &AppUpdater::availableUpdateVersionChanged, &AppUpdater::canCheckForUpdatesChanged})
        connect(&m_updater, changed, this, &MurvelMenu::refresh);
}

void MurvelMenu::refresh()
{
    const QList<Item> wanted = items(state());
    // Download progress changes often; an open menu is only rebuilt when what it shows differs.
    if (wanted != shownItems())
        rebuild(wanted);
}

void MurvelMenu::rebuild(const QList<Item>& items)
{
    m_menu.clear();
    for (const Item& item : items) {
        if (item.kind == Kind::divider) {
            m_menu.addSeparator();
            continue;
        }
        QAction* action = m_menu.addAction(escapedMnemonics(item.title));
        action->setEnabled(item.enabled);
        action->setShortcut(item.shortcut);
        if (item.command) {
            const Command command = *item.command;
            action->setData(int(command));
            // Queued: what the command changes rebuilds the menu, which must not delete the action
            // while it is still being triggered.
            connect(action, &QAction::triggered, this, [this, command] { perform(command); }, Qt::QueuedConnection);
        }
    }
}

QList<MurvelMenu::Item> MurvelMenu::shownItems() const
{
    QList<Item> items;
    for (const QAction* action : m_menu.actions()) {
        if (action->isSeparator()) {
            items << divider();
            continue;
        }
        Item item{Kind::text, unescapedMnemonics(action->text()), action->isEnabled(), std::nullopt,
                  action->shortcut()};
        if (action->data().isValid()) {
            item.kind = Kind::button;
            item.command = Command(action->data().toInt());
        }
        items << item;
    }
    return items;
}

void MurvelMenu::perform(Command command)
{
    switch (command) {
    case Command::toggle:
        m_app.dictation().toggle();
        return;
    case Command::cancel:
        m_app.dictation().cancel(Dictation::Discard::cancelled);
        return;
    case Command::copyLatest:
        copyLatestDictation();
        return;
    case Command::showHistory:
        m_app.showWindow(AppModel::Pane::history);
        return;
    case Command::openMurvel:
        m_app.showWindow();
        return;
    case Command::checkForUpdates:
        m_updater.checkForUpdates();
        return;
    case Command::quit:
        m_quit();
        return;
    }
}

void MurvelMenu::copyLatestDictation()
{
    const std::optional<History::Entry> latest = m_app.history().latest();
    if (copyToClipboard(m_pasteboard, latest ? latest->text : QString())) {
        announce(tr("Copied"));
        return;
    }
    announce(tr("Couldn’t copy. Try again."));
    m_app.dictation().showIfIdle(tr("Couldn’t copy. Please try again."), MessageKind::problem);
}

// Qt of this generation has no announcement event: the text becomes the menu's description, and the
// change of it is what a screen reader hears.
void MurvelMenu::announce(const QString& text)
{
    m_menu.setAccessibleDescription(text);
    QAccessibleEvent event(&m_menu, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace murvel
