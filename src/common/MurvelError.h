#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace murvel {

// The general error: a failure that needs nothing but a localised text for the user.
class MurvelError : public std::exception {
public:
    static MurvelError message(QString text) { return MurvelError(std::move(text)); }

    const QString& errorDescription() const noexcept { return m_text; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    explicit MurvelError(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}

    QString m_text;
    QByteArray m_utf8;
};

} // namespace murvel
