#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace murvel {

// Opens a window-modal question before something that cannot be undone: `action` names the
// destructive button and Cancel is the default. `finished` is told whether the user chose `action`.
// The box deletes itself once closed.
QMessageBox* openDestructiveConfirmation(QWidget* parent, QMessageBox::Icon icon, const QString& question,
                                         const QString& details, const QString& action,
                                         std::function<void(bool confirmed)> finished);

} // namespace murvel
