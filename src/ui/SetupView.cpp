#include "ui/SetupView.h"

#include "ui/AccessibilityRow.h"
#include "ui/Appearance.h"
#include "ui/FormSection.h"
#include "ui/LoginItemRow.h"
#include "ui/MicrophoneRow.h"
#include "ui/ShortcutRow.h"
#include "ui/StepButtonStyle.h"
#include "ui/Tint.h"
#include "ui/VoicePackRow.h"
#include "ui/VoicePackSizeRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace murvel {
namespace {

constexpr int iconSize = 72;
constexpr int footerMargin = 20;

} // namespace

std::optional<int> SetupView::currentStep(MicrophoneStatus microphone, bool accessibilityGranted, bool packIsOnDisk,
                                          VoicePack::Phase packPhase)
{
    if (microphone != MicrophoneStatus::authorized)
        return 1;
    if (!accessibilityGranted)
        return 2;
    // A pack being checked, fetched or loaded is on its way: nothing to do meanwhile.
    if (!packIsOnDisk && !VoicePack::isBusy(packPhase))
        return 3;
    return std::nullopt;
}

QString SetupView::footer(bool microphoneGranted, bool accessibilityGranted, bool packIsOnDisk,
                          VoicePack::Phase packPhase, bool hasSystemTray)
{
    const bool packIsOnItsWay = packIsOnDisk || VoicePack::isBusy(packPhase);
    if (!microphoneGranted && !accessibilityGranted)
        return packIsOnItsWay ? tr("Allow both permissions to continue.")
                              : tr("Allow both permissions and start the download to continue.");
    if (!microphoneGranted)
        return packIsOnItsWay ? tr("Allow microphone access to continue.")
                              : tr("Allow microphone access and start the download to continue.");
    if (!accessibilityGranted)
        return packIsOnItsWay ? tr("Allow Accessibility access to continue.")
                              : tr("Allow Accessibility access and start the download to continue.");
    if (!packIsOnItsWay)
        return tr("Start the download to continue.");
    if (packIsOnDisk)
        return hasSystemTray ? tr("Murvel stays in the system tray. Open it there whenever you need it.")
                             : tr("Murvel keeps running when you close this window. Open it again whenever you need "
                                  "it.");
    return tr("The download continues in the background. Murvel will let you know when it’s ready.");
}

SetupView::SetupView(AppModel& app, Services services, QWidget* parent)
    : QWidget(parent), m_app(app), m_formArea(new QScrollArea(this)), m_form(new QVBoxLayout)
{
    auto* welcome = new FormSection(QString(), this);
    welcome->addRow(makeWelcome());
    auto* more = new FormSection(tr("Two More Things"), this);
    more->addRow(new ShortcutRow(app.shortcut(), services.settings, services.input, this));
    auto* login = new LoginItemRow(services.loginItem, true, this);
    login->followSystemTray(app);
    more->addRow(login);

    m_form->setContentsMargins(20, 20, 20, 20);
    m_form->setSpacing(16);
    m_form->addWidget(welcome);
    m_shownStep = currentStep();
    m_steps = makeSteps(m_shownStep);
    m_form->addWidget(m_steps);
    m_form->addWidget(more);

    auto* form = new QWidget(this);
    form->setFixedWidth(width);
    form->setLayout(m_form);
    m_formArea->setWidget(form);
    m_formArea->setWidgetResizable(true);
    m_formArea->setFrameShape(QFrame::NoFrame);
    m_formArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_formArea->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_formArea, 1);
    layout->addWidget(makeFooter(), 0, Qt::AlignHCenter);

    for (auto changed : {&Permissions::microphoneStatusChanged, &Permissions::accessibilityGrantedChanged})
        connect(&app.permissions(), changed, this, &SetupView::showSteps);
    for (auto changed : {&VoicePack::phaseChanged, &VoicePack::isOnDiskChanged})
        connect(&app.voicePack(), changed, this, &SetupView::showSteps);
    connect(&app, &AppModel::readinessChanged, this, &SetupView::showFooter);
    connect(&app, &AppModel::hasSystemTrayChanged, this, &SetupView::showFooter);
    showFooter();
}

QSize SetupView::sizeHint() const
{
    return {width, m_form->totalHeightForWidth(width) + m_footerRow->layout()->totalHeightForWidth(width)};
}

std::optional<int> SetupView::currentStep() const
{
    const Permissions& permissions = m_app.permissions();
    return currentStep(permissions.microphoneStatus(), permissions.accessibilityGranted(), m_app.voicePack().isOnDisk(),
                       m_app.voicePack().phase());
}

QWidget* SetupView::makeWelcome()
{
    auto* block = new QWidget(this);
    auto* icon = new QLabel(block);
    icon->setPixmap(symbolIcon(QStringLiteral("murvel"), colorOf(Tint::orange, palette())).pixmap(iconSize, iconSize));
    icon->setFixedSize(iconSize, iconSize);
    icon->setScaledContents(true);
    auto* title = new QLabel(tr("Welcome to Murvel"), block);
    QFont font = scaledFont(title->font(), 1.6);
    font.setBold(true);
    title->setFont(font);
    auto* text = new QLabel(tr("Hold your shortcut to speak. Release to insert your words.\n"
                               "Audio is processed on this computer and never uploaded."),
                            block);
    text->setAlignment(Qt::AlignCenter);
    useSecondaryText(*text, palette());

    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(8);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    return block;
}

FormSection* SetupView::makeSteps(std::optional<int> current)
{
    auto* steps = new FormSection(tr("Before You Start"), this);
    Permissions& permissions = m_app.permissions();
    steps->addRow(new MicrophoneRow(permissions, 1, current == 1, steps));
    steps->addRow(new AccessibilityRow(permissions, 2, current == 2, steps));
    Dictation& dictation = m_app.dictation();
    auto* pack = new VoicePackRow(
        m_app.voicePack(), [&dictation] { return dictation.phase() == Dictation::Phase::idle; }, 3, current == 3, steps);
    connect(&dictation, &Dictation::phaseChanged, pack, &VoicePackRow::dictationPhaseChanged);
    steps->addRow(pack);
    steps->addRow(new VoicePackSizeRow(m_app.voicePack(), true, steps));
    return steps;
}

QWidget* SetupView::makeFooter()
{
    auto* footer = new QWidget(this);
    footer->setFixedWidth(width);
    m_footerRow = footer;
    m_footer = new QLabel(footer);
    m_footer->setWordWrap(true);
    useSecondaryText(*m_footer, palette());
    m_getStarted = new QPushButton(tr("Get Started"), footer);
    StepButtonStyle(true).applyTo(*m_getStarted);
    m_getStarted->setMinimumHeight(32);
    connect(m_getStarted, &QPushButton::clicked, &m_app, &AppModel::completeSetup);

    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(footerMargin, 0, footerMargin, footerMargin);
    layout->addWidget(m_footer, 1);
    layout->addWidget(m_getStarted);
    return footer;
}

void SetupView::showSteps()
{
    const std::optional<int> step = currentStep();
    if (step == m_shownStep)
        return;
    m_shownStep = step;
    FormSection* steps = makeSteps(step);
    delete m_form->replaceWidget(m_steps, steps);
    // Later: the change may come from a click on one of the old rows, still being delivered.
    m_steps->hide();
    m_steps->deleteLater();
    m_steps = steps;
}

void SetupView::showFooter()
{
    const Permissions& permissions = m_app.permissions();
    m_footer->setText(footer(permissions.microphoneStatus() == MicrophoneStatus::authorized,
                             permissions.accessibilityGranted(), m_app.voicePack().isOnDisk(),
                             m_app.voicePack().phase(), m_app.hasSystemTray()));
    m_getStarted->setEnabled(m_app.canGetStarted());
}

} // namespace murvel
