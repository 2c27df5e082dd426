#include "PictureView.h"

#include <QPainter>

TPictureView::TPictureView(QWidget* parent) : QWidget(parent) {}

void TPictureView::LoadFromFile(const std::string& path) {
    picture_.LoadFromFile(path);
    update();
}

void TPictureView::paintEvent(QPaintEvent*) {
    const QSize own = picture_.size();
    if (own.isEmpty()) return;
    // Integer halves truncated toward zero: an odd difference leaves the extra pixel at the
    // right and bottom, for a smaller picture as a gap and for a larger one as the cut.
    const QPoint topLeft((width() - own.width()) / 2, (height() - own.height()) / 2);
    QPainter painter(this);
    picture_.paint(painter, topLeft);
}
