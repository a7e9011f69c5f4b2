#pragma once

#include <QPushButton>
#include <QString>
#include <QStringList>

namespace murvel {

// The trigger recorder's button: shows its title as it is ("&" is a character, not a mnemonic marker), gives
// it to assistive technology as the button's value, and keeps one width for the titles it usually shows, so
// the row around it does not re-wrap while a recording changes the title. GUI thread only.
class TriggerButton : public QPushButton {
    Q_OBJECT
public:
    explicit TriggerButton(QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    // Shows `title`, at the width of the widest of it and `alsoShown`; no narrower than now when `keepsWidth`.
    void setTitle(const QString& title, const QStringList& alsoShown, bool keepsWidth);

private:
    QString m_title;
};

} // namespace murvel
