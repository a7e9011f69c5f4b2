#include "ui/PaneScrollArea.h"

#include <QEvent>
#include <QLayout>
#include <algorithm>

namespace murvel {

PaneScrollArea::PaneScrollArea(QWidget* form, QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(form);
}

void PaneScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    fitForm();
}

void PaneScrollArea::showEvent(QShowEvent* event)
{
    // Texts that changed while the pane was hidden asked for a layout nobody made; make it now, from the rows up.
    for (QWidget* child : widget()->findChildren<QWidget*>()) {
        if (QLayout* layout = child->layout())
            layout->invalidate();
    }
    QScrollArea::showEvent(event);
}

bool PaneScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        fitForm();
    return QScrollArea::eventFilter(watched, event);
}

void PaneScrollArea::fitForm()
{
    QWidget* form = widget();
    const int width = viewport()->width();
    const int needed = form->hasHeightForWidth() ? form->heightForWidth(width) : form->sizeHint().height();
    form->resize(width, std::max({viewport()->height(), needed, form->minimumSizeHint().height()}));
}

} // namespace murvel
