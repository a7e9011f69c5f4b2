#include "ui/DestructiveConfirmation.h"

#include <QPushButton>

namespace murvel {

QMessageBox* openDestructiveConfirmation(QWidget* parent, QMessageBox::Icon icon, const QString& question,
                                         const QString& details, const QString& action,
                                         std::function<void(bool confirmed)> finished)
{
    auto* box = new QMessageBox(parent);
    box->setIcon(icon);
    box->setWindowTitle(question);
    box->setText(question);
    box->setInformativeText(details);
    QPushButton* confirm = box->addButton(action, QMessageBox::DestructiveRole);
    box->setDefaultButton(box->addButton(QMessageBox::Cancel));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, parent,
                     [box, confirm, finished = std::move(finished)] { finished(box->clickedButton() == confirm); });
    box->open();
    return box;
}

} // namespace murvel
