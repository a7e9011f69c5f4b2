#include "ui/TriggerButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QStyle>
#include <QStyleOptionButton>

namespace murvel {
namespace {

// A push button whose value is the trigger it shows, read by a screen reader after the button's name.
class TriggerButtonAccessible : public QAccessibleWidget {
public:
    explicit TriggerButtonAccessible(TriggerButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return button()->title();
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    TriggerButton* button() const { return static_cast<TriggerButton*>(widget()); }
};

QAccessibleInterface* accessibleFor(const QString& className, QObject* object)
{
    if (className == QLatin1String(TriggerButton::staticMetaObject.className()))
        return new TriggerButtonAccessible(static_cast<TriggerButton*>(object));
    return nullptr;
}

// A button's width for `text`, as the style sizes push buttons.
int widthFor(const QPushButton& button, const QString& text)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = text;
    const QSize content = button.fontMetrics().size(Qt::TextShowMnemonic, text);
    return button.style()->sizeFromContents(QStyle::CT_PushButton, &option, content, &button).width();
}

} // namespace

TriggerButton::TriggerButton(QWidget* parent) : QPushButton(parent)
{
    static const bool accessibleInstalled = (QAccessible::installFactory(accessibleFor), true);
    Q_UNUSED(accessibleInstalled);
}

void TriggerButton::setTitle(const QString& title, const QStringList& alsoShown, bool keepsWidth)
{
    int width = keepsWidth ? this->width() : 0;
    for (const QString& text : alsoShown + QStringList{title})
        width = std::max(width, widthFor(*this, QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"))));
    setFixedWidth(width);
    if (title == m_title)
        return;
    m_title = title;
    setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    QAccessibleValueChangeEvent changed(this, title);
    QAccessible::updateAccessibility(&changed);
}

} // namespace murvel
