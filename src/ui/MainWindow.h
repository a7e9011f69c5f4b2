#pragma once

#include <QMainWindow>

namespace murvel {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Shows the window in front, restoring it when minimised.
    void present();

protected:
    // Closing hides the window; the application keeps running in the tray.
    void closeEvent(QCloseEvent* event) override;
};

} // namespace murvel
