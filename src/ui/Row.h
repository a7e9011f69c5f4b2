#pragma once

#include "ui/Tint.h"

#include <QString>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace murvel {

// The layout every settings row shares: a symbol in a 22-point column, a title, an optional detail
// whose lines are reserved so the row keeps its height when the detail changes, and the row's own
// controls at the trailing edge. GUI thread only.
class Row : public QWidget {
    Q_OBJECT
public:
    static constexpr int symbolColumnWidth = 22;
    static constexpr int symbolSize = 18;

    struct Content {
        QString title;
        std::optional<QString> detail;
        QString systemImage;
        Tint tint = Tint::secondary;
        // None reserved: the detail takes the lines its text needs.
        int reservedDetailLines = 2;
        // Rows built around a switch or a picker let their title wrap.
        bool titleWraps = false;
        bool operator==(const Content&) const = default;
    };

    explicit Row(QWidget* parent = nullptr);

    const Content& content() const { return m_content; }
    void setContent(const Content& content);

    // Where a row puts its controls, side by side.
    QHBoxLayout* trailing() const { return m_trailing; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void display();

    Content m_content;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_detail;
    QHBoxLayout* m_trailing;
};

} // namespace murvel
