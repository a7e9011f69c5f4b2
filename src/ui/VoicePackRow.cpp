#include "ui/VoicePackRow.h"

#include "ui/Appearance.h"
#include "ui/DestructiveConfirmation.h"
#include "ui/DownloadProgressText.h"
#include "ui/StepButtonStyle.h"
#include "ui/StepIndicator.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

namespace murvel {
namespace {

using Phase = VoicePack::Phase;
using Trailing = VoicePackRow::Trailing;

constexpr int progressSteps = 1000;

Trailing trailingFor(Phase phase, bool isStep)
{
    switch (phase) {
    case Phase::missing:
    case Phase::failed:
        return Trailing::action;
    case Phase::downloading:
        return Trailing::download;
    case Phase::verifying:
        return Trailing::busyWithCancel;
    case Phase::ready:
        return isStep ? Trailing::nothing : Trailing::remove;
    case Phase::checking:
    case Phase::cancellingDownload:
    case Phase::loading:
    case Phase::removing:
        break;
    }
    return Trailing::busy;
}

QAbstractButton* destructiveButton(const QMessageBox& box)
{
    for (QAbstractButton* button : box.buttons())
        if (box.buttonRole(button) == QMessageBox::DestructiveRole)
            return button;
    return nullptr;
}

double fractionOf(const ModelDownloadProgress& progress)
{
    if (progress.totalBytes < 1)
        return 0;
    return std::clamp(double(progress.completedBytes) / double(progress.totalBytes), 0.0, 1.0);
}

} // namespace

QString VoicePackRow::detail(const Facts& facts, bool isStep)
{
    if (facts.problem)
        return *facts.problem;
    switch (facts.phase) {
    case Phase::checking:
        return tr("Checking…");
    case Phase::missing:
        if (!facts.size)
            return tr("Choose standard or light below, then download.");
        return tr("About %1. Download once to dictate offline.").arg(facts.size->sizeText());
    case Phase::downloading: {
        const QString progress = DownloadProgressText::of(facts.progress, facts.remaining);
        return isStep ? tr("Downloading… %1. You can continue now.").arg(progress) : tr("Downloading… %1").arg(progress);
    }
    case Phase::verifying:
        return tr("Checking downloaded files…");
    case Phase::cancellingDownload:
        return tr("Cancelling…");
    case Phase::loading:
        return tr("Loading… this takes a few seconds");
    case Phase::removing:
        return tr("Deleting the voice pack…");
    case Phase::ready:
        return facts.isResting ? tr("Memory freed. It loads again when you start dictating.")
                               : tr("Ready for offline dictation on this computer");
    case Phase::failed:
        break;
    }
    return tr("Couldn’t load the voice pack. Try again.");
}

VoicePackRow::Appearance VoicePackRow::appearance(const Facts& facts, std::optional<int> step, bool isCurrentStep)
{
    const StepIndicator indicator =
        StepIndicator::of(QStringLiteral("waveform.badge.mic"), step, isCurrentStep, facts.isOnDisk);
    Appearance shown;
    shown.content = {step ? tr("Download the Voice Pack") : tr("Offline Voice Pack"), detail(facts, step.has_value()),
                     indicator.systemImage, facts.problem ? Tint::orange : indicator.tint};
    shown.trailing = trailingFor(facts.phase, step.has_value());
    switch (shown.trailing) {
    case Trailing::action:
        shown.actionTitle = facts.isOnDisk ? tr("Reload") : facts.problem ? tr("Retry Download") : tr("Download");
        shown.enabled = facts.dictationIsIdle && (facts.isOnDisk || facts.size);
        shown.isProminent = StepButtonStyle::forStep(step, isCurrentStep).isProminent();
        break;
    case Trailing::download:
        shown.progress = fractionOf(facts.progress);
        break;
    case Trailing::remove:
        shown.enabled = facts.dictationIsIdle;
        break;
    case Trailing::nothing:
    case Trailing::busy:
    case Trailing::busyWithCancel:
        break;
    }
    return shown;
}

QString VoicePackRow::removalMessage(std::optional<VoicePackSize> current)
{
    return tr("Dictation will be unavailable until you download the voice pack again (%1).")
        .arg(current.value_or(VoicePackSize::standard).sizeText());
}

VoicePackRow::VoicePackRow(VoicePack& pack, std::function<bool()> dictationIsIdle, std::optional<int> step,
                           bool isCurrentStep, QWidget* parent)
    : Row(parent), m_pack(pack), m_dictationIsIdle(std::move(dictationIsIdle)), m_step(step),
      m_isCurrentStep(isCurrentStep), m_action(new QPushButton(this)), m_progress(makeSmallProgress(this)),
      m_cancel(new QPushButton(tr("Cancel"), this)), m_delete(new QPushButton(tr("Delete"), this))
{
    QPalette destructive = m_delete->palette();
    destructive.setColor(QPalette::ButtonText, QColor(255, 59, 48));
    m_delete->setPalette(destructive);
    for (QWidget* control : {static_cast<QWidget*>(m_action), static_cast<QWidget*>(m_progress),
                             static_cast<QWidget*>(m_cancel), static_cast<QWidget*>(m_delete)})
        trailing()->addWidget(control);

    connect(m_action, &QPushButton::clicked, &m_pack, &VoicePack::prepare);
    connect(m_cancel, &QPushButton::clicked, &m_pack, &VoicePack::cancelDownload);
    connect(m_delete, &QPushButton::clicked, this, &VoicePackRow::confirmRemoval);
    for (auto changed : {&VoicePack::phaseChanged, &VoicePack::isOnDiskChanged, &VoicePack::problemChanged,
                         &VoicePack::sizeChanged, &VoicePack::progressChanged, &VoicePack::remainingChanged,
                         &VoicePack::isRestingChanged, &VoicePack::currentChanged})
        connect(&m_pack, changed, this, &VoicePackRow::refresh);
    refresh();
}

VoicePackRow::Facts VoicePackRow::facts() const
{
    return {m_pack.phase(),    m_pack.isOnDisk(),  m_pack.problem(),    m_pack.size(),
            m_pack.progress(), m_pack.remaining(), m_pack.isResting(), m_dictationIsIdle()};
}

void VoicePackRow::refresh()
{
    const Appearance shown = appearance(facts(), m_step, m_isCurrentStep);
    setContent(shown.content);
    const Trailing kind = shown.trailing;
    m_action->setVisible(kind == Trailing::action);
    m_action->setText(shown.actionTitle);
    m_action->setEnabled(kind == Trailing::action && shown.enabled);
    StepButtonStyle(shown.isProminent).applyTo(*m_action);

    const bool determinate = kind == Trailing::download;
    m_progress->setVisible(determinate || kind == Trailing::busy || kind == Trailing::busyWithCancel);
    m_progress->setRange(0, determinate ? progressSteps : 0);
    m_progress->setValue(determinate ? int(std::lround(shown.progress * progressSteps)) : 0);
    m_progress->setAccessibleName(determinate ? tr("Download the Voice Pack") : shown.content.detail.value_or(QString()));
    m_cancel->setVisible(determinate || kind == Trailing::busyWithCancel);
    m_delete->setVisible(kind == Trailing::remove);
    m_delete->setEnabled(kind == Trailing::remove && shown.enabled);
    followInConfirmation(shown);
}

void VoicePackRow::confirmRemoval()
{
    if (m_confirmation)
        return;
    const auto finished = [this](bool confirmed) {
        m_confirmation = nullptr;
        if (confirmed)
            m_pack.remove();
    };
    m_confirmation = openDestructiveConfirmation(this, QMessageBox::Warning, tr("Delete the Voice Pack?"),
                                                 removalMessage(m_pack.current()), tr("Delete"), finished);
}

void VoicePackRow::followInConfirmation(const Appearance& shown)
{
    if (!m_confirmation)
        return;
    // Once the pack is no longer ready there is nothing left to confirm.
    if (shown.trailing != Trailing::remove) {
        m_confirmation->close();
        return;
    }
    // A dictation started meanwhile: the pack may not go until it has ended, and the user is told why.
    destructiveButton(*m_confirmation)->setEnabled(shown.enabled);
    const QString message = removalMessage(m_pack.current());
    m_confirmation->setInformativeText(shown.enabled ? message : message + QStringLiteral("\n\n") + removalWaitReason());
}

QString VoicePackRow::removalWaitReason()
{
    return tr("You can delete it once the dictation has finished.");
}

} // namespace murvel
