#include "PictureView.h"

#include <QPainter>

#include <chrono>
#include <utility>

namespace {

// Most pictures come within this; only a slower one marks the panel, so that quick ones do
// not flicker.
constexpr std::chrono::milliseconds kLoadingMarkDelay{300};

}  // namespace

TPictureView::TPictureView(QWidget* parent) : QWidget(parent) {
    loadingMark_.setSingleShot(true);
    loadingMark_.setInterval(kLoadingMarkDelay);
    connect(&loadingMark_, &QTimer::timeout, this, [this] {
        markShown_ = true;
        update();
    });
}

void TPictureView::Load(const std::string& path, std::function<void()> shown,
                        std::function<void(std::exception_ptr)> failed) {
    Abandon();
    PictureLoad load(path);
    if (!load.NeedsDecoding()) {
        picture_.Take(load);
        update();
        if (shown) shown();
        return;
    }
    loader_.Start(std::move(load), [this, shown = std::move(shown), failed = std::move(failed)](
                                       PictureLoad& done, std::exception_ptr error) {
        SetPending(false);
        if (error) {
            if (failed) failed(error);
            return;
        }
        picture_.Take(done);
        update();
        if (shown) shown();
    });
    SetPending(true);
}

void TPictureView::Abandon() {
    loader_.Abandon();
    SetPending(false);
}

void TPictureView::SetPending(bool pending) {
    if (pending) {
        loadingMark_.start();
        return;
    }
    loadingMark_.stop();
    if (markShown_) {
        markShown_ = false;
        update();
    }
}

void TPictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QSize own = picture_.size();
    if (!own.isEmpty()) {
        // Integer halves truncated toward zero: an odd difference leaves the extra pixel at the
        // right and bottom, for a smaller picture as a gap and for a larger one as the cut.
        const QPoint topLeft((width() - own.width()) / 2, (height() - own.height()) / 2);
        picture_.paint(painter, topLeft);
    }
    if (markShown_) {
        // The picture shown so far stays visible under the mark: it is what the panel holds
        // until the new one comes.
        const QString text = QStringLiteral("Загрузка…");
        const QRect box = painter.fontMetrics().boundingRect(text).adjusted(-6, -3, 6, 3);
        QRect where = box;
        where.moveCenter(rect().center());
        painter.fillRect(where, QColor(255, 255, 255, 200));
        painter.setPen(Qt::black);
        painter.drawText(where, Qt::AlignCenter, text);
    }
}
