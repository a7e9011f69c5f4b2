#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <utility>

namespace murvel::test {

// The clipboard owner program (tests/tools) holding a selection with several targets, as another
// application's copy does. Only for tests inside the integration test environment.
class SelectionOwnerProcess {
public:
    using Targets = QList<std::pair<QString, QByteArray>>;

    // What another application leaves on the clipboard: text, markup, a picture large enough to travel in
    // pieces, and bytes of every value.
    static Targets copiedContents();

    // `selection` is "CLIPBOARD" or "PRIMARY"; `options` are the program's own, such as a way to misbehave.
    SelectionOwnerProcess(QString selection, Targets targets, QStringList options = {});
    ~SelectionOwnerProcess();

    // Takes the selection; false when the program could not.
    bool start();

    // The bytes of one target of the selection, read as any other client reads them.
    static QByteArray read(const QString& selection, const QString& target);
    // The owned targets whose bytes on the selection are not the ones this owner started with.
    QStringList changedTargets() const;

private:
    QString m_selection;
    Targets m_targets;
    QStringList m_options;
    QTemporaryDir m_files;
    QProcess m_process;
};

// Both selections as the user left them before a dictation: a multi-target copy on the clipboard and a
// selected text on PRIMARY, each owned by another client.
struct PreviousSelections {
    bool start() { return clipboard.start() && primary.start(); }
    // The targets of either selection that do not read back as they were.
    QStringList changedTargets() const { return clipboard.changedTargets() + primary.changedTargets(); }

    SelectionOwnerProcess clipboard{QStringLiteral("CLIPBOARD"), SelectionOwnerProcess::copiedContents()};
    SelectionOwnerProcess primary{QStringLiteral("PRIMARY"), {{"UTF8_STRING", "selected before"}}};
};

} // namespace murvel::test
