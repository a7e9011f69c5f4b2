#pragma once

#include <QString>
#include <exception>

namespace murvel {

// Why dictated words were not delivered to their destination. The first three cases carry the
// destination application's name.
class InsertionError : public std::exception {
public:
    enum Case {
        notInFront,
        appQuit,
        cannotReturn,
        keysHeld,
        fieldLost,
        passwordField,
        secureInput,
        notPermitted,
        pasteUnavailable,
        // The focused element takes no typed text (a read-only field).
        notEditable,
        // The destination never read the pasted words: nothing was inserted.
        pasteNotTaken,
    };

    InsertionError(Case value, QString name = {}) : m_value(value), m_name(std::move(name)) {}

    Case value() const { return m_value; }
    const QString& name() const { return m_name; }
    QString errorDescription() const;
    // The case name, for log lines.
    const char* what() const noexcept override;

    friend bool operator==(const InsertionError& a, const InsertionError& b)
    {
        return a.m_value == b.m_value && a.m_name == b.m_name;
    }

private:
    Case m_value;
    QString m_name;
};

} // namespace murvel
