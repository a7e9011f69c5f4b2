#include "ui/VoicePackSizeRow.h"

#include "ui/Appearance.h"
#include "ui/DownloadProgressText.h"
#include "ui/Row.h"
#include "ui/UserToggle.h"
#include "voicepack/VoicePack.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace murvel {

QString VoicePackSizeRow::detail(const Facts& facts)
{
    if (facts.switchProblem)
        return *facts.switchProblem;
    if (facts.switchProgress) {
        return tr("Downloading… %1. Dictation keeps using the current voice pack until it’s ready.")
            .arg(DownloadProgressText::of(*facts.switchProgress, facts.switchRemaining));
    }
    if (!facts.size)
        return tr("Choose one to download. You can change it later in Settings.");
    return tr("You can change this anytime. The other one downloads in the background while you keep dictating.");
}

VoicePackSizeRow::VoicePackSizeRow(VoicePack& pack, bool isPartOfStep, QWidget* parent)
    : QWidget(parent), m_pack(pack), m_picker(new QWidget(this)), m_group(new QButtonGroup(this))
{
    auto* layout = new QVBoxLayout(this);
    // The last option keeps the distance from the line below that a row keeps.
    layout->setContentsMargins(0, 0, 0, style()->pixelMetric(QStyle::PM_LayoutBottomMargin));
    layout->setSpacing(10);
    if (!isPartOfStep) {
        m_header = new Row(this);
        // The options follow the header at the stack's own spacing, without the row's margin between.
        QMargins margins = m_header->layout()->contentsMargins();
        margins.setBottom(0);
        m_header->layout()->setContentsMargins(margins);
        layout->addWidget(m_header);
    }

    auto* options = new QVBoxLayout(m_picker);
    options->setContentsMargins(pickerIndent, 0, 0, 0);
    m_picker->setAccessibleName(tr("Voice Pack Size"));
    for (VoicePackSize size : VoicePackSize::allCases()) {
        auto* option = new QRadioButton(size.title(), m_picker);
        auto* summary = new QLabel(size.summary(), m_picker);
        useSecondaryText(*summary, palette());
        summary->setWordWrap(true);
        // Lined up with the option's text, under the radio indicator's column.
        summary->setContentsMargins(option->sizeHint().height(), 0, 0, 0);
        auto* item = new QVBoxLayout;
        item->setSpacing(2);
        item->addWidget(option);
        item->addWidget(summary);
        options->addLayout(item);
        m_group->addButton(option);
        m_options.emplace(size, option);
        // The button's own signal, which showChecked quiets; the group's is not.
        connect(option, &QRadioButton::toggled, this, [this, size](bool checked) {
            if (!checked)
                return; // the option left behind
            m_pack.select(size);
            refresh(); // a choice select() turned down leaves the chosen size showing
        });
    }
    layout->addWidget(m_picker);

    for (auto changed : {&VoicePack::sizeChanged, &VoicePack::phaseChanged, &VoicePack::currentChanged,
                         &VoicePack::switchProgressChanged, &VoicePack::switchRemainingChanged,
                         &VoicePack::switchProblemChanged})
        connect(&m_pack, changed, this, &VoicePackSizeRow::refresh);
    refresh();
}

void VoicePackSizeRow::refresh()
{
    if (m_header) {
        const Facts facts{m_pack.size(), m_pack.switchProgress(), m_pack.switchRemaining(), m_pack.switchProblem()};
        m_header->setContent({tr("Voice Pack Size"), detail(facts), QStringLiteral("square.stack.3d.down.right"),
                              facts.switchProblem ? Tint::orange : Tint::secondary, 2, true});
    }
    m_picker->setEnabled(m_pack.canSelect());
    m_group->setExclusive(false);
    for (const auto& [size, option] : m_options)
        UserToggle::showChecked(*option, m_pack.size() == VoicePackSize(size));
    m_group->setExclusive(true);
}

} // namespace murvel
