#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <utility>

namespace murvel::test {

// What the user copied before a dictation: another X client (tests/tools/clipboard_owner) owns the
// clipboard with several targets, as a copy from a browser does.
class PreviousClipboard {
public:
    using Targets = QList<std::pair<QString, QByteArray>>;

    // Text, HTML and the start of a PNG.
    static Targets small();
    // Text, HTML, a 480 KB image and binary data, which take the incremental transfer.
    static Targets large();

    explicit PreviousClipboard(Targets targets);
    ~PreviousClipboard();

    // Starts the owner and waits until it holds the clipboard.
    [[nodiscard]] bool own();
    // Whether every target reads back byte for byte.
    bool isBack() const;

    // The clipboard's bytes for `target`, read as any other client reads them.
    static QByteArray read(const QString& target);

private:
    Targets m_targets;
    QTemporaryDir m_files;
    QProcess m_owner;
};

} // namespace murvel::test
