#pragma once

#include "ui/Tint.h"

#include <QString>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace murvel {

class LineLimitedLabel;

// The layout every settings row shares: a symbol in a 22-point column, a title, an optional detail
// whose lines are reserved so the row keeps its height when the detail changes, and the row's own
// controls at the trailing edge. A text longer than its lines is cut with "…" and shown whole in its tooltip.
// GUI thread only.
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
        // The detail's lines, reserved and at most; none: the detail takes the lines its text needs.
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
    LineLimitedLabel& titleLabel() const { return *m_title; }
    LineLimitedLabel& detailLabel() const { return *m_detail; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void display();

    Content m_content;
    QLabel* m_symbol;
    LineLimitedLabel* m_title;
    LineLimitedLabel* m_detail;
    QHBoxLayout* m_trailing;
};

} // namespace murvel
