#pragma once

#include <QScrollArea>

namespace murvel {

// A frameless scroll area for a pane's form, scrolling only up and down. The form takes the viewport's width
// and the height its texts need at that width, also once the scroll bar has taken its part of the width,
// which a resizable QScrollArea misses by a pixel or two. GUI thread only.
class PaneScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit PaneScrollArea(QWidget* form, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitForm();
};

} // namespace murvel
