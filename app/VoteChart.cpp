#include "VoteChart.h"

#include "DecisionText.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

const QColor kAnswerColour(0xe6, 0x51, 0x00);
const QColor kChosenColour(0x2e, 0x7d, 0x32);
const QColor kOtherColour(0x7f, 0x9f, 0xcf);

const QString kValueTitle = QStringLiteral("сумма оценок");
const QString kDigitTitle = QStringLiteral("цифра");
const QString kEmpty = QStringLiteral("пусто");
const QString kGap = QStringLiteral("…");

constexpr double kMargin = 4;
// Room between a text and what it labels.
constexpr double kPad = 3;

// A step of 1, 2 or 5 times a power of ten that cuts `span` into about `parts` parts.
double NiceStep(double span, int parts) {
    const double raw = span / std::max(parts, 1);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / power;
    const double nice = f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10;
    // Finer steps than the sums' own four decimals would write equal labels.
    return std::max(nice * power, 1e-4);
}

}  // namespace

struct TVoteChart::Layout {
    QRectF plot;
    // The value at the plot's bottom and top of the band the bars are drawn in, and that band.
    double low = 0;
    double high = 1;
    double bandTop = 0;
    double bandBottom = 0;
    std::vector<double> ticks;
    std::vector<QRectF> places;
    QRectF gap;
    // Each bar's sum is written upright (turned a quarter to the left).
    bool upright = false;
    std::vector<Text> texts;
    // Texts drawn upright, by their index in `texts`.
    std::vector<bool> turned;

    double Y(double value) const {
        return bandBottom - (value - low) / (high - low) * (bandBottom - bandTop);
    }
};

TVoteChart::TVoteChart(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void TVoteChart::SetBars(std::vector<Bar> bars, int gapBefore) {
    bars_ = std::move(bars);
    gapBefore_ = gapBefore >= 0 && gapBefore < static_cast<int>(bars_.size()) ? gapBefore : -1;
    updateGeometry();
    update();
}

QColor TVoteChart::ColourOf(Role role) {
    switch (role) {
    case Role::Answer: return kAnswerColour;
    case Role::Chosen: return kChosenColour;
    case Role::AnswerAndChosen: return kAnswerColour;
    case Role::Other: break;
    }
    return kOtherColour;
}

TVoteChart::Layout TVoteChart::Arrange(QSize size) const {
    const QFontMetricsF fm(font());
    const double line = fm.height();
    Layout layout;

    double low = 0;
    double high = 0;
    double valueWidth = 0;
    bool anyEmpty = false;
    bool anyNegative = false;
    for (const Bar& bar : bars_) {
        low = std::min(low, bar.value);
        high = std::max(high, bar.value);
        valueWidth = std::max(valueWidth, fm.horizontalAdvance(bar.valueText));
        anyEmpty = anyEmpty || bar.empty;
        anyNegative = anyNegative || bar.value < 0;
    }
    if (high == low) high = low + 1;

    const double bottomArea = (anyEmpty ? 2 : 1) * line + kPad + line + kMargin;
    const double gapWidth = gapBefore_ >= 0 ? fm.horizontalAdvance(kGap) + 16 : 0;
    const int count = std::max<int>(1, static_cast<int>(bars_.size()));

    // The tick labels' width sets where the plot begins, and the plot's width whether the sums
    // stand upright, which sets the band's height and so the ticks: settled in two rounds.
    double tickWidth = valueWidth;
    for (int round = 0; round < 2; ++round) {
        const double left = kMargin + line + kPad + tickWidth + 6;
        layout.plot = QRectF(left, kMargin, std::max(1.0, size.width() - kMargin - left),
                             std::max(1.0, size.height() - kMargin - bottomArea));
        const double slotWidth = (layout.plot.width() - gapWidth) / count;
        layout.upright = valueWidth + 4 * kPad > slotWidth;
        const double room = (layout.upright ? valueWidth : line) + 2 * kPad;
        layout.bandTop = layout.plot.top() + room;
        layout.bandBottom = layout.plot.bottom() - (anyNegative ? room : 0);
        if (layout.bandBottom - layout.bandTop < line) layout.bandBottom = layout.bandTop + line;
        const int parts = std::clamp(static_cast<int>((layout.bandBottom - layout.bandTop) / (2 * line)), 1, 8);
        const double step = NiceStep(high - low, parts);
        layout.low = std::floor(low / step) * step;
        layout.high = std::ceil(high / step) * step;
        layout.ticks.clear();
        for (double v = layout.low; v <= layout.high + step / 2; v += step)
            layout.ticks.push_back(std::abs(v) < step / 2 ? 0 : v);
        tickWidth = 0;
        for (const double v : layout.ticks)
            tickWidth = std::max(tickWidth, fm.horizontalAdvance(ScoreText(static_cast<Extended>(v))));
    }

    // The slots of the bars from left to right, the gap in its place.
    const double slotWidth = (layout.plot.width() - gapWidth) / count;
    double x = layout.plot.left();
    for (size_t i = 0; i < bars_.size(); ++i) {
        if (static_cast<int>(i) == gapBefore_) {
            layout.gap = QRectF(x, layout.plot.top(), gapWidth, layout.plot.height());
            x += gapWidth;
        }
        layout.places.emplace_back(x, layout.plot.top(), slotWidth, layout.plot.height());
        x += slotWidth;
    }

    auto add = [&layout](const QString& text, const QRectF& rect, bool turned) {
        layout.texts.push_back({text, rect});
        layout.turned.push_back(turned);
    };
    // The value axis: its title upright along the plot, the ticks' labels beside their lines.
    const double titleLength = fm.horizontalAdvance(kValueTitle);
    add(kValueTitle,
        QRectF(kMargin, layout.plot.center().y() - titleLength / 2, line, titleLength), true);
    for (const double v : layout.ticks) {
        const QString text = ScoreText(static_cast<Extended>(v));
        const double w = fm.horizontalAdvance(text);
        add(text, QRectF(layout.plot.left() - 6 - w, layout.Y(v) - line / 2, w, line), false);
    }
    // Each bar's sum beyond its end, and its digit below the plot.
    const double zero = layout.Y(0);
    for (size_t i = 0; i < bars_.size(); ++i) {
        const Bar& bar = bars_[i];
        const QRectF& slot = layout.places[i];
        const double w = fm.horizontalAdvance(bar.valueText);
        const double end = layout.Y(bar.value);
        const QSizeF box = layout.upright ? QSizeF(line, w) : QSizeF(w, line);
        const double top = bar.value < 0 ? std::max(end, zero) + kPad : std::min(end, zero) - kPad - box.height();
        add(bar.valueText, QRectF(QPointF(slot.center().x() - box.width() / 2, top), box), layout.upright);
        const QString digit = QString::number(bar.digit);
        const double dw = fm.horizontalAdvance(digit);
        add(digit, QRectF(slot.center().x() - dw / 2, layout.plot.bottom() + kPad, dw, line), false);
        if (bar.empty) {
            const double ew = fm.horizontalAdvance(kEmpty);
            add(kEmpty, QRectF(slot.center().x() - ew / 2, layout.plot.bottom() + kPad + line, ew, line), false);
        }
    }
    if (!layout.gap.isNull()) {
        const double gw = fm.horizontalAdvance(kGap);
        add(kGap, QRectF(layout.gap.center().x() - gw / 2, zero - line - kPad, gw, line), false);
    }
    const double tw = fm.horizontalAdvance(kDigitTitle);
    add(kDigitTitle, QRectF(layout.plot.center().x() - tw / 2, size.height() - kMargin - line, tw, line), false);
    return layout;
}

std::vector<TVoteChart::Text> TVoteChart::Texts() const {
    return Arrange(size()).texts;
}

QSize TVoteChart::minimumSizeHint() const {
    const QFontMetricsF fm(font());
    const double line = fm.height();
    double valueWidth = 0;
    double slot = line + 2 * kPad;
    bool anyEmpty = false;
    bool anyNegative = false;
    for (const Bar& bar : bars_) {
        valueWidth = std::max(valueWidth, fm.horizontalAdvance(bar.valueText));
        slot = std::max(slot, fm.horizontalAdvance(QString::number(bar.digit)) + 2 * kPad);
        if (bar.empty) slot = std::max(slot, fm.horizontalAdvance(kEmpty) + 2 * kPad);
        anyEmpty = anyEmpty || bar.empty;
        anyNegative = anyNegative || bar.value < 0;
    }
    const double gapWidth = gapBefore_ >= 0 ? fm.horizontalAdvance(kGap) + 16 : 0;
    // The tick labels are no wider than the widest sum and a few figures more.
    const double left = kMargin + line + kPad + valueWidth + fm.horizontalAdvance(QStringLiteral("00")) + 6;
    const double width = left + static_cast<double>(std::max<size_t>(1, bars_.size())) * slot + gapWidth + kMargin;
    // Upright sums take their width above (and below) the bars; the value axis's title stands
    // whole beside the plot.
    const double room = valueWidth + 2 * kPad;
    const double plot = std::max(fm.horizontalAdvance(kValueTitle) + 2 * kPad, room * (anyNegative ? 2 : 1) + 3 * line);
    const double bottomArea = (anyEmpty ? 2 : 1) * line + kPad + line + kMargin;
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(kMargin + plot + bottomArea)));
}

QSize TVoteChart::sizeHint() const {
    const QSize least = minimumSizeHint();
    const int line = fontMetrics().height();
    return QSize(std::max(least.width(), static_cast<int>(bars_.size()) * 5 * line + 8 * line),
                 std::max(least.height(), 20 * line));
}

void TVoteChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().base());
    const Layout layout = Arrange(size());
    const QColor text = palette().color(QPalette::Text);

    // Grid lines at the ticks, the zero line darker.
    for (const double v : layout.ticks) {
        const double y = layout.Y(v);
        painter.setPen(QPen(v == 0 ? text : QColor(0xdd, 0xdd, 0xdd), 1));
        painter.drawLine(QPointF(layout.plot.left() - 4, y), QPointF(layout.plot.right(), y));
    }
    painter.setPen(QPen(text, 1));
    painter.drawLine(layout.plot.bottomLeft(), layout.plot.topLeft());

    const double zero = layout.Y(0);
    for (size_t i = 0; i < bars_.size(); ++i) {
        const Bar& bar = bars_[i];
        const QRectF& slot = layout.places[i];
        const double width = std::min(slot.width() * 0.7, slot.width() - 2);
        const double end = layout.Y(bar.value);
        // A sum of 0 still shows its colour, as a thin bar on the zero line.
        const double height = std::max(std::abs(end - zero), 3.0);
        const QRectF body(slot.center().x() - width / 2, bar.value < 0 ? zero : std::min(end, zero - height), width,
                          height);
        if (bar.role == Role::AnswerAndChosen) {
            QRectF half = body;
            half.setRight(body.center().x());
            painter.fillRect(half, kAnswerColour);
            half.moveLeft(body.center().x());
            painter.fillRect(half, kChosenColour);
        } else {
            painter.fillRect(body, ColourOf(bar.role));
        }
        painter.setPen(QPen(ColourOf(bar.role).darker(140), 1));
        painter.drawRect(body);
    }

    painter.setPen(text);
    painter.setFont(font());
    for (size_t i = 0; i < layout.texts.size(); ++i) {
        const Text& t = layout.texts[i];
        if (!layout.turned[i]) {
            painter.drawText(t.rect, Qt::AlignCenter, t.text);
            continue;
        }
        // Upright: the text runs from the bottom of its rectangle to the top.
        painter.save();
        painter.translate(t.rect.bottomLeft());
        painter.rotate(-90);
        painter.drawText(QRectF(0, 0, t.rect.height(), t.rect.width()), Qt::AlignCenter, t.text);
        painter.restore();
    }
}

bool TVoteChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const Layout layout = Arrange(size());
        for (size_t i = 0; i < bars_.size(); ++i) {
            QRectF slot = layout.places[i];
            // The slot and the digit below it.
            slot.setBottom(height());
            if (slot.contains(help->pos()) && !bars_[i].tip.isEmpty()) {
                QToolTip::showText(help->globalPos(), bars_[i].tip, this);
                return true;
            }
        }
    }
    return QWidget::event(event);
}
