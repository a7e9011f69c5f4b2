#include "ui/HomePane.h"

#include "app/AppUpdater.h"
#include "app/History.h"
#include "ui/AccessibilityRow.h"
#include "ui/Appearance.h"
#include "ui/CopyButton.h"
#include "ui/FormSection.h"
#include "ui/MicrophoneRow.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace murvel {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("murvel::HomePane", text);
}

HomePane::Status underWay(QString title, QString subtitle, HomePane::Accessory accessory = HomePane::Accessory::progress)
{
    return {{std::move(title), std::move(subtitle), QStringLiteral("waveform"), Tint::orange, 1}, accessory};
}

QString recordingSubtitle(const HomePane::Situation& s)
{
    if (!s.triggerDescription)
        return (s.hasSystemTray ? tr("%1. Finish from the system tray, or press Esc to cancel.")
                                : tr("%1. Finish from the Dictation menu, or press Esc to cancel."))
            .arg(s.destinationLabel);
    if (s.isHolding)
        return tr("%1. Release %2 to finish, or Esc to cancel.").arg(s.destinationLabel, *s.triggerDescription);
    return tr("%1. Press %2 again to finish, or Esc to cancel.").arg(s.destinationLabel, *s.triggerDescription);
}

HomePane::Status duringDictation(const HomePane::Situation& s)
{
    using Phase = Dictation::Phase;
    switch (s.phase) {
    case Phase::recording:
        return underWay(tr("Listening…"), recordingSubtitle(s), HomePane::Accessory::elapsedTime);
    case Phase::finishing:
        return underWay(tr("Transcribing…"), tr("Almost Ready"));
    case Phase::cancelling:
        return underWay(tr("Cancelling…"), tr("This dictation will be discarded"));
    case Phase::inserting:
        if (s.waitingForKeys)
            return underWay(tr("Release the Keys to Insert…"), tr("Release the shortcut keys to insert your words"));
        return underWay(tr("Inserting…"), s.destinationLabel);
    case Phase::idle:
        break;
    }
    Q_UNREACHABLE();
}

HomePane::Status blocked(const AppModel::Blocker& blocker, const std::optional<QString>& problem)
{
    using Kind = AppModel::Blocker::Kind;
    const QString setUp = tr("A Little More to Set Up");
    const QString attention = QStringLiteral("exclamationmark.circle.fill");
    auto row = [](QString title, QString subtitle, QString symbol, Tint tint) {
        const auto accessory = tint == Tint::secondary ? HomePane::Accessory::progress : HomePane::Accessory::none;
        return HomePane::Status{{std::move(title), std::move(subtitle), std::move(symbol), tint, 1}, accessory};
    };
    switch (blocker.kind) {
    case Kind::update:
        return row(blocker.title, tr("You can continue dictating after updating"),
                   QStringLiteral("arrow.down.app.fill"), Tint::orange);
    case Kind::permissions:
        return row(setUp, tr("Allow the permissions highlighted below to continue"), attention, Tint::orange);
    case Kind::voicePackDownloading:
        return row(tr("Downloading the Voice Pack"),
                   tr("You can close this window. Murvel will let you know when it’s ready."),
                   QStringLiteral("arrow.down.circle"), Tint::secondary);
    case Kind::voicePackLoading:
        return row(tr("Almost Ready"), tr("Loading the voice pack…"), QStringLiteral("hourglass"), Tint::secondary);
    case Kind::voicePackRemoving:
        return row(tr("Deleting the Voice Pack"), tr("Download the voice pack again to resume dictation"), attention,
                   Tint::secondary);
    case Kind::voicePackMissing:
        return row(setUp, problem.value_or(tr("Download the voice pack in Settings")), attention, Tint::orange);
    case Kind::voicePackFailed:
        return row(setUp, problem.value_or(tr("Reload the voice pack in Settings")), attention, Tint::orange);
    }
    Q_UNREACHABLE();
}

HomePane::Status idleWithoutBlocker(const HomePane::Situation& s)
{
    const QString title = s.isReadyToDictate ? tr("Ready")
                          : s.hasTrigger     ? tr("Shortcut Unavailable")
                                             : tr("Choose a Shortcut");
    const QString subtitle = s.triggerDescription
                                 ? tr("Hold %1 to speak in any app, then release to insert").arg(*s.triggerDescription)
                             : s.hasSystemTray ? tr("Choose a shortcut in Settings, or start from the system tray")
                                               : tr("Choose a shortcut in Settings, or start from the Dictation menu");
    const QString symbol = s.hasShortcutError   ? QStringLiteral("exclamationmark.triangle.fill")
                           : s.isReadyToDictate ? QStringLiteral("checkmark.circle.fill")
                                                : QStringLiteral("exclamationmark.circle.fill");
    return {{title, subtitle, symbol, s.isReadyToDictate ? Tint::green : Tint::orange, 1}, HomePane::Accessory::none};
}

} // namespace

HomePane::Status HomePane::status(const Situation& situation)
{
    if (situation.phase != Dictation::Phase::idle)
        return duringDictation(situation);
    if (situation.blocker)
        return blocked(*situation.blocker, situation.voicePackProblem);
    return idleWithoutBlocker(situation);
}

HomePane::Situation HomePane::situationOf(AppModel& app)
{
    const Dictation& dictation = app.dictation();
    const ShortcutCenter& shortcut = app.shortcut();
    return {
        .phase = dictation.phase(),
        .waitingForKeys = dictation.waitingForKeys(),
        .destinationLabel = dictation.destinationLabel(),
        .elapsed = dictation.elapsed(),
        .triggerDescription = shortcut.triggerDescription(),
        .isHolding = shortcut.isHolding(),
        .hasTrigger = shortcut.trigger().has_value(),
        .hasShortcutError = shortcut.error().has_value(),
        .blocker = app.blocker(),
        .isReadyToDictate = app.isReadyToDictate(),
        .voicePackProblem = app.voicePack().problem(),
        .hasSystemTray = app.hasSystemTray(),
    };
}

QString HomePane::elapsedText(double seconds)
{
    const auto whole = static_cast<long long>(std::floor(std::max(0.0, seconds)));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

Row::Content HomePane::latestContent(const std::optional<QString>& latestText)
{
    return {tr("Latest Dictation"), latestText.value_or(tr("Your latest words appear here, ready to copy")),
            QStringLiteral("quote.bubble"), Tint::secondary, 2};
}

HomePane::HomePane(AppModel& app, Pasteboard& pasteboard, Clock& clock, QWidget* parent)
    : QWidget(parent), m_app(app), m_title(makePaneTitle(tr("Home"), this)), m_statusRow(new Row(this)), m_elapsed(new QLabel(this)),
      m_progress(makeSmallProgress(this)), m_latestRow(new Row(this)), m_copyButton(new CopyButton(pasteboard, clock, this)),
      m_main(new FormSection(QString(), this)), m_permissions(new FormSection(tr("Permissions"), this))
{
    useSecondaryText(*m_elapsed, palette());
    // Digits of one width, so the time does not wobble as it counts.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(m_elapsed->font().pointSizeF());
    m_elapsed->setFont(digits);
    m_progress->setRange(0, 0);
    m_statusRow->trailing()->addWidget(m_elapsed);
    m_statusRow->trailing()->addWidget(m_progress);
    m_latestRow->trailing()->addWidget(m_copyButton);
    m_copyButton->setTitle(tr("Copy All"));
    makeTextsSelectable(*m_statusRow);
    makeTextsSelectable(*m_latestRow);

    m_main->addRow(m_statusRow);
    m_main->addRow(m_latestRow);
    m_permissions->addRow(new MicrophoneRow(app.permissions(), std::nullopt, false, this));
    m_permissions->addRow(new AccessibilityRow(app.permissions(), std::nullopt, false, this));

    auto* layout = new QVBoxLayout(this);
    setPaneSpacing(*layout);
    layout->addWidget(m_title);
    layout->addWidget(m_main);
    layout->addWidget(m_permissions);
    layout->addStretch();

    followModels();
    showStatus();
    showLatest();
    showRequiredUpdate();
}

void HomePane::followModels()
{
    Dictation& dictation = m_app.dictation();
    for (auto changed : {&Dictation::phaseChanged, &Dictation::waitingForKeysChanged,
                         &Dictation::destinationLabelChanged, &Dictation::elapsedChanged})
        connect(&dictation, changed, this, &HomePane::showStatus);
    for (auto changed : {&ShortcutCenter::triggerChanged, &ShortcutCenter::errorChanged, &ShortcutCenter::pressChanged})
        connect(&m_app.shortcut(), changed, this, &HomePane::showStatus);
    connect(&m_app.voicePack(), &VoicePack::problemChanged, this, &HomePane::showStatus);
    connect(&m_app, &AppModel::readinessChanged, this, &HomePane::showStatus);
    connect(&m_app, &AppModel::hasSystemTrayChanged, this, &HomePane::showStatus);
    connect(&m_app.history(), &History::entriesChanged, this, &HomePane::showLatest);
    // The notice's update button follows whether the updater may check now, which the dictation's phase changes.
    connect(&m_app, &AppModel::readinessChanged, this, &HomePane::showRequiredUpdate);
    connect(&dictation, &Dictation::phaseChanged, this, &HomePane::showRequiredUpdate);
}

void HomePane::showStatus()
{
    const Status shown = status(situationOf(m_app));
    m_statusRow->setContent(shown.content);
    m_elapsed->setVisible(shown.accessory == Accessory::elapsedTime);
    m_elapsed->setText(elapsedText(m_app.dictation().elapsed()));
    m_progress->setVisible(shown.accessory == Accessory::progress);
}

void HomePane::showLatest()
{
    const std::optional<History::Entry> entry = m_app.history().latest();
    const std::optional<QString> latest = entry ? std::optional(entry->text) : std::nullopt;
    m_latestRow->setContent(latestContent(latest));
    m_copyButton->setText(latest.value_or(QString()));
}

void HomePane::showRequiredUpdate()
{
    AppUpdater* updater = m_app.updater();
    disconnect(m_updaterConnection);
    if (updater)
        m_updaterConnection = connect(updater, &AppUpdater::canCheckForUpdatesChanged, this, &HomePane::showRequiredUpdate);
    const std::optional<QString> version = updater ? updater->requiredUpdateVersion() : std::nullopt;
    const bool canUpdate = updater && updater->canCheckNow();
    const auto wanted = version ? std::optional(NoticeState{*version, canUpdate}) : std::nullopt;
    if (wanted == m_noticeState)
        return;
    m_noticeState = wanted;
    if (m_notice) {
        // Later: the change may come from a click in the notice, still being delivered.
        m_notice->hide();
        m_notice->deleteLater();
        m_notice = nullptr;
    }
    if (!version)
        return;
    m_notice = new RequiredUpdateNotice(*version, canUpdate, [updater = QPointer(updater)] {
        if (updater)
            updater->checkForUpdates();
    });
    connect(m_notice, &RequiredUpdateNotice::quitRequested, this, &HomePane::quitRequested);
    m_main->addRow(m_notice);
}

} // namespace murvel
