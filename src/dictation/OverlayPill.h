#pragma once

#include "dictation/ActiveMaterial.h"

#include <QWidget>

namespace murvel {

// The pill around the overlay's content: a rounded heads-up material with a hairline edge.
class OverlayPill : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 22;

    // Takes `content` as its only child, filling the pill.
    explicit OverlayPill(QWidget* content, QWidget* parent = nullptr);

    // Whether a compositor blends the pill with the desktop; otherwise it is drawn opaque.
    void setTranslucent(bool translucent);
    QPainterPath shape() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_content;
    ActiveMaterial m_material{cornerRadius};
    bool m_translucent = true;
};

} // namespace murvel
