#include "ui/FreeMemoryRow.h"

#include "ui/UserToggle.h"
#include "voicepack/VoicePack.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLocale>

namespace murvel {

FreeMemoryRow::FreeMemoryRow(VoicePack& pack, QWidget* parent) : Row(parent), m_pack(pack), m_toggle(new QCheckBox(this))
{
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(VoicePack::idleDelay).count();
    setContent({tr("Free Memory When Idle"),
                tr("After %1 minutes without dictation. The next dictation starts right away; its words appear a few "
                   "seconds later.")
                    .arg(QLocale().toString(qlonglong(minutes))),
                QStringLiteral("memorychip"), Tint::secondary, 2, true});
    m_toggle->setAccessibleName(tr("Free Memory When Idle"));
    UserToggle::showChecked(*m_toggle, m_pack.releasesMemoryWhenIdle());
    trailing()->addWidget(m_toggle);
    connect(m_toggle, &QCheckBox::toggled, &m_pack, &VoicePack::setReleasesMemoryWhenIdle);
    connect(&m_pack, &VoicePack::releasesMemoryWhenIdleChanged, this,
            [this] { UserToggle::showChecked(*m_toggle, m_pack.releasesMemoryWhenIdle()); });
}

} // namespace murvel
