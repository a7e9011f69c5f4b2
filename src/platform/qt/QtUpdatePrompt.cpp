#include "platform/qt/QtUpdatePrompt.h"

#include "common/AsyncEvent.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <memory>

namespace murvel {

namespace {

QString translated(const char* text) { return QCoreApplication::translate("QtUpdatePrompt", text); }

QMessageBox* messageBox(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Information, translated("Software Update"), text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    return box;
}

// The versions come from the feed: never read as markup, so a feed cannot put links in the window.
void showAsPlainText(QMessageBox& box)
{
    for (QLabel* label : box.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    box.show();
}

} // namespace

QtUpdatePrompt::QtUpdatePrompt(QString runningDisplayVersion)
    : m_runningDisplayVersion(std::move(runningDisplayVersion))
{
}

QString QtUpdatePrompt::offerText(const UpdateItem& item, const QString& runningDisplayVersion)
{
    if (item.isInformationOnly)
        return translated("Murvel %1 is available. You have %2.")
            .arg(item.displayVersionString, runningDisplayVersion);
    return translated("Murvel %1 is available. You have %2. Would you like to install it now?")
        .arg(item.displayVersionString, runningDisplayVersion);
}

QCoro::Task<UpdatePrompt::Choice> QtUpdatePrompt::offer(UpdateItem item, std::stop_token stop)
{
    struct Answer {
        AsyncEvent given;
        Choice choice = Choice::later;
    };
    auto answer = std::make_shared<Answer>();
    QPointer<QMessageBox> box = messageBox(translated("A new version of Murvel is available."));
    box->setInformativeText(offerText(item, m_runningDisplayVersion));
    QPushButton* install = nullptr;
    if (item.isInformationOnly) {
        box->addButton(QMessageBox::Ok);
    } else {
        install = box->addButton(translated("Install Update"), QMessageBox::AcceptRole);
        box->addButton(translated("Later"), QMessageBox::RejectRole);
        box->setDefaultButton(install);
    }
    QObject::connect(box, &QMessageBox::finished, box, [answer, box, install] {
        if (install && box->clickedButton() == install)
            answer->choice = Choice::install;
        answer->given.set();
    });
    std::stop_callback withdraw(stop, [box] {
        if (box)
            box->close();
    });
    showAsPlainText(*box);
    co_await answer->given.wait();
    co_return answer->choice;
}

void QtUpdatePrompt::inform(const QString& text) { showAsPlainText(*messageBox(text)); }

} // namespace murvel
