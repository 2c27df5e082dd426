#include "ChartLegend.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

// A stretch of line this long stands for a series, its text this far after it; entries of a
// row lie kSpacing apart, and kMargin keeps them off the widget's edges.
constexpr int kSample = 28;
constexpr int kGap = 6;
constexpr int kSpacing = 16;
constexpr int kMargin = 4;

}  // namespace

TChartLegend::TChartLegend(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TChartLegend::SetEntries(std::vector<Entry> entries) {
    entries_ = std::move(entries);
    updateGeometry();
    update();
}

int TChartLegend::EntryWidth(const Entry& entry) const {
    const int text = fontMetrics().horizontalAdvance(entry.text);
    return entry.pen.style() == Qt::NoPen ? text : kSample + kGap + text;
}

int TChartLegend::RowHeight() const {
    return std::max(fontMetrics().height(), 14) + 6;
}

std::vector<QRect> TChartLegend::Layout(int width) const {
    const int room = std::max(width - 2 * kMargin, 1);
    // Entries fill rows no wider than `wide`; the rows are centred within `room`.
    auto flow = [this, room](int wide, int& rows) {
        std::vector<QRect> rects;
        rects.reserve(entries_.size());
        const int rowHeight = RowHeight();
        size_t rowStart = 0;
        int rowWidth = 0, top = kMargin;
        rows = entries_.empty() ? 0 : 1;
        auto close = [&](size_t end) {
            int x = kMargin + std::max(0, (room - rowWidth) / 2);
            for (size_t i = rowStart; i < end; ++i) {
                rects[i].moveLeft(x);
                x += rects[i].width() + kSpacing;
            }
        };
        for (size_t i = 0; i < entries_.size(); ++i) {
            const int entry = EntryWidth(entries_[i]);
            if (i > rowStart && (entries_[i].newRow || rowWidth + kSpacing + entry > wide)) {
                close(i);
                rowStart = i;
                rowWidth = 0;
                top += rowHeight;
                ++rows;
            }
            rowWidth += (i > rowStart ? kSpacing : 0) + entry;
            rects.emplace_back(0, top, entry, rowHeight);
        }
        close(entries_.size());
        return rects;
    };
    // As few rows as the width allows, and of them the narrowest that are no more: rows of
    // nearly the same length, not full ones and a short last.
    int fewest = 0, rows = 0;
    flow(room, fewest);
    int narrow = 1, wide = room;
    while (narrow < wide) {
        const int middle = narrow + (wide - narrow) / 2;
        flow(middle, rows);
        if (rows <= fewest)
            wide = middle;
        else
            narrow = middle + 1;
    }
    return flow(wide, rows);
}

int TChartLegend::heightForWidth(int width) const {
    const std::vector<QRect> rects = Layout(width);
    return rects.empty() ? 0 : rects.back().bottom() + 1 + kMargin;
}

QSize TChartLegend::minimumSizeHint() const {
    // As narrow as its widest entry, and a row high: the layout asks heightForWidth() for the
    // rows the width it gives needs. The legend takes the width the chart above it is given,
    // and never asks the window for more.
    int widest = 0;
    for (const Entry& entry : entries_) widest = std::max(widest, EntryWidth(entry));
    return QSize(widest + 2 * kMargin, entries_.empty() ? 0 : RowHeight() + 2 * kMargin);
}

QSize TChartLegend::sizeHint() const {
    return minimumSizeHint();
}

void TChartLegend::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<QRect> rects = Layout(width());
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        QRect text = rects[i];
        if (entry.pen.style() != Qt::NoPen) {
            const double middle = text.center().y() + 0.5;
            painter.setPen(entry.pen);
            painter.drawLine(QPointF(text.left() + 1, middle), QPointF(text.left() + kSample - 1, middle));
            if (entry.point) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(entry.pen.color());
                const double r = std::max(3.5, entry.pen.widthF() * 0.9);
                painter.drawEllipse(QPointF(text.left() + kSample / 2.0, middle), r, r);
                painter.setBrush(Qt::NoBrush);
            }
            text.setLeft(text.left() + kSample + kGap);
        }
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, entry.text);
    }
}
