// A window with a plain and a password line edit, driven through standard input:
//   "focus plain" / "focus password" moves the keyboard focus; every change of the plain edit's text is
//   printed as "plain: <text>" so the test sees what was pasted.
#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Murvel Fixture"));
    auto* plain = new QLineEdit(&window);
    plain->setAccessibleName(QStringLiteral("plain"));
    auto* password = new QLineEdit(&window);
    password->setAccessibleName(QStringLiteral("password"));
    password->setEchoMode(QLineEdit::Password);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(plain);
    layout->addWidget(password);

    QObject::connect(plain, &QLineEdit::textChanged, [](const QString& text) {
        std::printf("plain: %s\n", text.toUtf8().constData());
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[256];
        if (!std::fgets(line, sizeof line, stdin)) {
            app.quit();
            return;
        }
        const QString command = QString::fromUtf8(line).trimmed();
        window.activateWindow();
        if (command == QLatin1String("focus plain"))
            plain->setFocus();
        else if (command == QLatin1String("focus password"))
            password->setFocus();
        std::printf("done: %s\n", command.toUtf8().constData());
        std::fflush(stdout);
    });

    window.resize(400, 120);
    window.show();
    plain->setFocus();
    return app.exec();
}
