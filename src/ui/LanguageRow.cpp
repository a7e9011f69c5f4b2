#include "ui/LanguageRow.h"

#include <QComboBox>
#include <QHBoxLayout>

namespace murvel {

LanguageRow::LanguageRow(Settings& settings, QWidget* parent)
    : Row(parent), m_settings(settings), m_selection(AppLanguage::current(settings)), m_picker(new QComboBox(this))
{
    setContent({tr("Language"), tr("Changes take effect after you quit and reopen Murvel."), QStringLiteral("globe"),
                Tint::secondary});
    // The languages' own names are never translated.
    m_picker->addItem(tr("Follow System"), int(AppLanguage::system));
    m_picker->addItem(QStringLiteral("简体中文"), int(AppLanguage::chinese));
    m_picker->addItem(QStringLiteral("English"), int(AppLanguage::english));
    m_picker->setAccessibleName(tr("Language"));
    m_picker->setCurrentIndex(m_picker->findData(int(m_selection)));
    trailing()->addWidget(m_picker);
    connect(m_picker, &QComboBox::activated, this,
            [this](int index) { choose(AppLanguage::Value(m_picker->itemData(index).toInt())); });
}

void LanguageRow::choose(AppLanguage language)
{
    m_selection = language;
    m_picker->setCurrentIndex(m_picker->findData(int(language)));
    AppLanguage::apply(language, m_settings);
}

} // namespace murvel
