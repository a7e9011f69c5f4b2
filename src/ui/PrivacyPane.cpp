#include "ui/PrivacyPane.h"

#include "BuildConfig.h"
#include "app/History.h"
#include "ui/Appearance.h"
#include "ui/FormSection.h"

#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace murvel {
namespace {

Row::Content statement(QString title, QString detail, const char* symbol)
{
    // Statements are read, not scanned: their details take the lines they need.
    return {std::move(title), std::move(detail), QString::fromLatin1(symbol), Tint::primary, 0, true};
}

FormSection* sectionOf(const QList<Row::Content>& contents, const QString& header, QWidget* parent)
{
    auto* section = new FormSection(header, parent);
    for (const Row::Content& content : contents) {
        auto* row = new Row(section);
        row->setContent(content);
        section->addRow(row);
    }
    return section;
}

} // namespace

QList<Row::Content> PrivacyPane::statements(bool updatesAvailable)
{
    return {
        statement(tr("Dictate Offline"),
                  tr("Once the voice pack is downloaded, you can dictate without an internet connection. Audio is "
                     "processed on this computer, never uploaded, and never saved as a recording."),
                  "mic"),
        statement(tr("Your Words Stay with You"),
                  tr("Up to %1 history entries are stored only on this computer. You can delete them or turn off "
                     "saving at any time. Text inserted into another app is handled by that app.")
                      .arg(QLocale().toString(qlonglong(History::savedLimit))),
                  "text.alignleft"),
        statement(tr("No Keystroke Recording"),
                  tr("Murvel detects your dictation shortcut. It doesn’t record what you type in other apps."),
                  "keyboard"),
        internetStatement(updatesAvailable),
    };
}

Row::Content PrivacyPane::internetStatement(bool updatesAvailable)
{
    if (updatesAvailable)
        return statement(tr("Downloads and Updates Use the Internet"),
                         tr("Downloading the voice pack and checking for or downloading updates require an internet "
                            "connection. Everyday dictation works offline."),
                         "network");
    return statement(tr("Downloads Use the Internet"),
                     tr("Downloading the voice pack requires an internet connection. This version doesn’t check for "
                        "updates. Everyday dictation works offline."),
                     "network");
}

Row::Content PrivacyPane::usageStatement(bool analyticsEnabled)
{
    if (analyticsEnabled)
        return statement(tr("Usage Counts, Not Your Words"),
                         tr("When online, Murvel may collect limited usage data to measure how often it’s used. This "
                            "excludes audio, transcribed text, and clipboard contents. Dictation still works offline."),
                         "chart.bar");
    return statement(tr("Usage Statistics Are Off in This Version"),
                     tr("This version doesn’t send usage data. Dictation works as usual."), "chart.bar");
}

QString PrivacyPane::versionLine()
{
    return tr("Murvel %1").arg(QString::fromLatin1(build::version));
}

PrivacyPane::PrivacyPane(bool analyticsEnabled, bool updatesAvailable, QWidget* parent) : QWidget(parent)
{
    auto* form = new QWidget(this);
    auto* formLayout = new QVBoxLayout(form);
    setPaneSpacing(*formLayout);
    formLayout->addWidget(makePaneTitle(tr("Privacy"), form));
    FormSection* statementsSection = sectionOf(statements(updatesAvailable), QString(), form);
    m_internet = statementsSection->findChildren<Row*>().last();
    formLayout->addWidget(statementsSection);
    FormSection* usage = sectionOf({usageStatement(analyticsEnabled)}, tr("Usage Statistics"), form);
    m_usage = usage->findChild<Row*>();
    formLayout->addWidget(usage);
    formLayout->addStretch();
    auto* version = new QLabel(versionLine(), form);
    useSecondaryText(*version, palette());
    formLayout->addWidget(version, 0, Qt::AlignHCenter);
    makeTextsSelectable(*form);
    scrollInPane(form, *this);
}

void PrivacyPane::setAnalyticsEnabled(bool analyticsEnabled)
{
    m_usage->setContent(usageStatement(analyticsEnabled));
}

void PrivacyPane::setUpdatesAvailable(bool updatesAvailable)
{
    m_internet->setContent(internetStatement(updatesAvailable));
}

} // namespace murvel
