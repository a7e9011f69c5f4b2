#include "ui/RequiredUpdateNotice.h"

#include "ui/Appearance.h"
#include "ui/StepButtonStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace murvel {

namespace {

constexpr int spacing = 8;

QWidget* headline(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(RequiredUpdateNotice::tr("Murvel Needs an Update"), row);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    const int size = QFontMetrics(font).height();
    auto* icon = new QLabel(row);
    // In the colour of the title beside it.
    icon->setPixmap(symbolIcon(QStringLiteral("update-required"), title->palette().color(QPalette::WindowText))
                        .pixmap(size, size));
    layout->addWidget(icon);
    layout->addWidget(title);
    layout->addStretch();
    return row;
}

} // namespace

RequiredUpdateNotice::RequiredUpdateNotice(QString version, bool canUpdate, std::function<void()> checkForUpdates,
                                           QWidget* parent)
    : QWidget(parent)
    , m_update(new QPushButton(tr("Update Murvel…"), this))
    , m_quit(new QPushButton(tr("Quit Murvel"), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(headline(this));

    auto* text = new QLabel(explanation(version), this);
    // The version comes from the update feed: never read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(text);

    m_update->setDefault(true);
    m_update->setEnabled(canUpdate);
    StepButtonStyle(true).applyTo(*m_update);
    connect(m_update, &QPushButton::clicked, this, [checkForUpdates = std::move(checkForUpdates)] { checkForUpdates(); });
    connect(m_quit, &QPushButton::clicked, this, &RequiredUpdateNotice::quitRequested);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_update, 0, Qt::AlignVCenter);
    buttons->addWidget(m_quit, 0, Qt::AlignVCenter);
    buttons->addStretch();
    layout->addLayout(buttons);
}

QString RequiredUpdateNotice::explanation(const QString& version)
{
    return tr("Install version %1 or later to continue dictating. You can finish the current dictation and copy "
              "your latest result.")
        .arg(version);
}

} // namespace murvel
