// A window with a plain and a password line edit, driven through standard input:
//   "focus plain" / "focus password" moves the keyboard focus; "readonly plain" makes the plain edit
//   read-only; "ignore paste" makes it drop every paste without reading the clipboard; "paste late MS" makes it
//   read the clipboard that many milliseconds after each paste keystroke, as a busy application would; "quit" ends the
//   program; "quit moving the focus" ends it with a burst of focus moves on its way out. Every change of the plain edit's text is printed as
//   "plain: <text>" so the test sees what was pasted; "active" is printed whenever the window gets the
//   keyboard.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {

// Swallows the paste keystrokes of the object it watches.
class PasteDropper final : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        return static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste);
    }
};

// Takes the paste keystrokes of the edit it watches and reads the clipboard into it some time later.
class LatePaster final : public QObject {
public:
    LatePaster(QLineEdit* edit, int delayMilliseconds) : QObject(edit), m_edit(edit), m_delay(delayMilliseconds) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))
            return false;
        if (event->type() == QEvent::KeyPress)
            QTimer::singleShot(m_delay, m_edit, [edit = m_edit] { edit->insert(QGuiApplication::clipboard()->text()); });
        return true;
    }

private:
    QLineEdit* m_edit;
    int m_delay;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    PasteDropper pasteDropper;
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
    // On its way out the focus moves back and forth, as in an application that closes its documents one by
    // one: a burst of focus events while it leaves the accessibility bus.
    int moves = 0;
    QTimer mover;
    QObject::connect(&mover, &QTimer::timeout, [&] {
        if (++moves > 150) {
            app.quit();
            return;
        }
        (moves % 2 ? password : plain)->setFocus();
    });
    const auto quitMovingTheFocus = [&] { mover.start(1); };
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
        else if (command == QLatin1String("readonly plain"))
            plain->setReadOnly(true);
        else if (command == QLatin1String("ignore paste"))
            plain->installEventFilter(&pasteDropper);
        else if (command.startsWith(QLatin1String("paste late ")))
            plain->installEventFilter(new LatePaster(plain, command.section(' ', 2).toInt()));
        else if (command == QLatin1String("quit"))
            QTimer::singleShot(0, &app, &QApplication::quit);
        else if (command == QLatin1String("quit moving the focus"))
            quitMovingTheFocus();
        std::printf("done: %s\n", command.toUtf8().constData());
        std::fflush(stdout);
    });

    // Tells the test when the window really has the keyboard.
    QObject::connect(&app, &QApplication::applicationStateChanged, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            std::printf("active\n");
            std::fflush(stdout);
        }
    });

    window.resize(400, 120);
    window.show();
    plain->setFocus();
    return app.exec();
}
