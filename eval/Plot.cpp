#include "Plot.h"

#include <QCategoryAxis>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsLineItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSvgGenerator>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// A series whose every rate stays under this share (in per cent) would lie on the axis; it is
// drawn again, enlarged, in a panel below the main plot.
constexpr double kLowRate = 10.0;

// How far, as a share of an axis, the plot reaches past 0 and past its top, so the markers at
// the ends are drawn whole inside the frame.
constexpr double kMargin = 0.035;

// The picture's width in pixels.
constexpr double kWidth = 900;

enum class Shape { Circle, Diamond, Square, Cross };

// How one series is drawn. The outcomes can lie on each other (along 0% and 100% above all),
// so each has a line style and a marker of its own, drawn in this order: the largest hollow
// diamonds first, then hollow circles that fit inside them, then filled squares, then thin
// crosses on top, so all show where they meet.
struct Style {
    const char* name;
    int64_t LevelResult::*count;
    QColor colour;
    double lineWidth;
    Qt::PenStyle line;
    Shape shape;
    int markerSize;
};

const Style kStyles[] = {
    {"the nearest picture is the chosen one", &LevelResult::nearest, QColor(0x15, 0x65, 0xC0), 2.0, Qt::DashDotLine, Shape::Diamond, 22},
    {"found the chosen picture", &LevelResult::found, QColor(0x2E, 0x7D, 0x32), 2.5, Qt::SolidLine, Shape::Circle, 14},
    {"found another listed picture", &LevelResult::other, QColor(0xEF, 0x6C, 0x00), 3.0, Qt::DashLine, Shape::Square, 10},
    {"found no listed picture", &LevelResult::none, QColor(0xC6, 0x28, 0x28), 2.0, Qt::DotLine, Shape::Cross, 11},
};

// One series as it is drawn: its style, its legend text and its points.
struct Drawn {
    const Style* style;
    QString name;
    QList<QPointF> points;
};

// The outcome's share of the searches at each level, in per cent.
QList<QPointF> Rates(const std::vector<LevelResult>& results, int64_t LevelResult::*count) {
    QList<QPointF> points;
    for (const LevelResult& r : results) {
        if (r.trials == 0) continue;
        points.append(QPointF(r.level, 100.0 * static_cast<double>(r.*count) / static_cast<double>(r.trials)));
    }
    return points;
}

double Highest(const QList<QPointF>& points) {
    double top = 0;
    for (const QPointF& p : points) top = std::max(top, p.y());
    return top;
}

QPen LinePen(const Style& style) {
    QPen pen(style.colour, style.lineWidth, style.line);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// The picture of the marker at each point, `side` pixels square.
QImage Marker(const Style& style, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = side / 6.0;
    const QRectF box(stroke / 2, stroke / 2, side - stroke, side - stroke);
    switch (style.shape) {
    case Shape::Circle:  // hollow, so what lies beneath shows through its middle
        painter.setPen(QPen(style.colour, stroke));
        painter.drawEllipse(box);
        break;
    case Shape::Diamond: {  // hollow, wide enough to hold a circle of the same series' size
        const QPointF centre = box.center();
        const QPolygonF diamond({QPointF(centre.x(), box.top()), QPointF(box.right(), centre.y()),
                                 QPointF(centre.x(), box.bottom()), QPointF(box.left(), centre.y())});
        painter.setPen(QPen(style.colour, stroke * 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolygon(diamond);
        break;
    }
    case Shape::Square:
        painter.setPen(QPen(Qt::white, stroke / 2));
        painter.setBrush(style.colour);
        painter.drawRect(box);
        break;
    case Shape::Cross: {  // a thin white rim keeps it apart from a square beneath
        QPainterPath cross;
        cross.moveTo(box.topLeft());
        cross.lineTo(box.bottomRight());
        cross.moveTo(box.topRight());
        cross.lineTo(box.bottomLeft());
        painter.strokePath(cross, QPen(Qt::white, 1.6 * stroke, Qt::SolidLine, Qt::RoundCap));
        painter.strokePath(cross, QPen(style.colour, stroke, Qt::SolidLine, Qt::RoundCap));
        break;
    }
    }
    return image;
}

// An axis from 0 to `top` with a tick every `step`, reaching a little past both ends.
QValueAxis* Axis(const QString& title, double top, double step, const char* format) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setRange(-kMargin * top, (1 + kMargin) * top);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    axis->setLabelFormat(format);
    return axis;
}

// A chart of `series`, `x` across (the noise from 0 to 100% when none is given) and the share
// from 0 to `top` up, with a tick every `step` labelled in `format`. Its legend is drawn apart
// (Legend), where the line styles show.
QChart* Chart(const QString& title, const std::vector<Drawn>& series, double top, double step, const char* format,
              QAbstractAxis* x = nullptr) {
    auto* chart = new QChart;
    chart->setTitle(title);
    if (!x) x = Axis("Noise, %", 100, 10, "%d");
    QValueAxis* y = Axis("Share of searches, %", top, step, format);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (const Drawn& drawn : series) {
        auto* line = new QLineSeries;
        line->setName(drawn.name);
        line->setPen(LinePen(*drawn.style));
        line->setMarkerSize(drawn.style->markerSize);
        // Drawn large and scaled down to the marker size, so the edges stay smooth.
        line->setLightMarker(Marker(*drawn.style, 4 * drawn.style->markerSize));
        line->append(drawn.points);
        chart->addSeries(line);
        line->attachAxis(x);
        line->attachAxis(y);
    }
    chart->legend()->hide();
    return chart;
}

// The legend of `series` below a chart: per series a stretch of its line with its marker, then
// its text; the entries flow in rows centred on the picture. Placed from `top` down when
// `scene` is given; returns the height it takes either way.
double Legend(const std::vector<Drawn>& series, double top, QGraphicsScene* scene) {
    const QFont font;
    const QFontMetricsF metrics(font);
    const double sample = 44, gap = 6, spacing = 24, rowHeight = std::max(metrics.height(), 16.0) + 6;
    std::vector<std::vector<const Drawn*>> rows(1);
    std::vector<double> rowWidths(1, 0);
    for (const Drawn& drawn : series) {
        const double width = sample + gap + metrics.horizontalAdvance(drawn.name);
        if (!rows.back().empty() && rowWidths.back() + spacing + width > kWidth - 40) {
            rows.emplace_back();
            rowWidths.push_back(0);
        }
        rowWidths.back() += (rows.back().empty() ? 0 : spacing) + width;
        rows.back().push_back(&drawn);
    }
    if (scene) {
        for (size_t r = 0; r < rows.size(); ++r) {
            double x = (kWidth - rowWidths[r]) / 2;
            const double y = top + static_cast<double>(r) * rowHeight;
            for (const Drawn* drawn : rows[r]) {
                const double middle = y + rowHeight / 2;
                scene->addLine(QLineF(x, middle, x + sample, middle), LinePen(*drawn->style));
                const int m = drawn->style->markerSize;
                QGraphicsPixmapItem* marker =
                    scene->addPixmap(QPixmap::fromImage(Marker(*drawn->style, 4 * m)));
                marker->setTransformationMode(Qt::SmoothTransformation);
                marker->setScale(0.25);
                marker->setPos(x + (sample - m) / 2, middle - m / 2.0);
                QGraphicsSimpleTextItem* text = scene->addSimpleText(drawn->name, font);
                text->setBrush(QColor(0x40, 0x40, 0x40));
                text->setPos(x + sample + gap, y + (rowHeight - metrics.height()) / 2);
                x += sample + gap + metrics.horizontalAdvance(drawn->name) + spacing;
            }
        }
    }
    return static_cast<double>(rows.size()) * rowHeight + 10;
}

// A chart with the legend of `entries` below it, `height` high in all, from `top` down.
void AddChart(QGraphicsScene& scene, QChart* chart, const std::vector<Drawn>& entries, double top, double height) {
    const double legend = Legend(entries, 0, nullptr);
    scene.addItem(chart);  // the scene owns the chart from here on
    chart->setGeometry(QRectF(0, top, kWidth, height - legend));
    Legend(entries, top + height - legend, &scene);
}

// The legend lists the vote's outcomes first and the nearest picture last, whatever order the
// lines are drawn in.
std::vector<Drawn> LegendOrder(std::vector<Drawn> series) {
    std::stable_partition(series.begin(), series.end(),
                          [](const Drawn& d) { return d.style->count != &LevelResult::nearest; });
    return series;
}

// The smallest of 1, 2, 5 and 10 that is at least `rate`.
double PanelTop(double rate) {
    for (double top : {1.0, 2.0, 5.0}) {
        if (rate <= top) return top;
    }
    return kLowRate;
}

// Writes the scene, `size` large, to `file` as SVG or PNG.
bool Render(QGraphicsScene& scene, const QSize& size, const QString& title, const QString& file) {
    scene.setSceneRect(QRectF(QPointF(0, 0), size));
    const QRectF target(QPointF(0, 0), size);

    if (file.endsWith(".svg", Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setFileName(file);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(title);
        QPainter painter;
        if (!painter.begin(&svg)) return false;
        scene.render(&painter, target, scene.sceneRect());
        return painter.end();
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, target, scene.sceneRect());
    }
    return image.save(file, "PNG");
}

}  // namespace

bool WritePlot(const std::vector<LevelResult>& results, const QString& title, const QString& file) {
    std::vector<Drawn> all;
    std::vector<Drawn> low;
    double lowTop = 0;
    for (const Style& style : kStyles) {
        Drawn drawn{&style, style.name, Rates(results, style.count)};
        const double highest = Highest(drawn.points);
        if (!drawn.points.isEmpty() && highest < kLowRate) {
            if (highest == 0) {
                drawn.name += " (0% at every level)";
            } else {
                low.push_back(drawn);
                drawn.name += QString(" (under %1% at every level, enlarged below)").arg(kLowRate);
                lowTop = std::max(lowTop, highest);
            }
        }
        all.push_back(drawn);
    }

    // The charts are drawn from their own scene, laid out at the picture's size; the panel of
    // the low series, when there is one, goes below the main plot.
    const double mainHeight = 560, panelHeight = low.empty() ? 0 : 320;
    const QSize size(static_cast<int>(kWidth), static_cast<int>(mainHeight + panelHeight));
    QGraphicsScene scene;
    AddChart(scene, Chart(title, all, 100, 10, "%d"), LegendOrder(all), 0, mainHeight);
    if (!low.empty()) {
        // Labels as wide as the main plot's "100", so the two plots nearly line up.
        const double top = PanelTop(lowTop);
        const QString panelTitle = QString("Enlarged: the outcomes that stay under %1%").arg(kLowRate);
        AddChart(scene, Chart(panelTitle, low, top, top / 5, "%.1f"), LegendOrder(low), mainHeight, panelHeight);
    }
    return Render(scene, size, title, file);
}

QColor LevelColour(size_t i, size_t count) {
    static const QColor anchors[] = {QColor(0x1F, 0x3A, 0x93), QColor(0x1B, 0x9E, 0x77), QColor(0x66, 0xA6, 0x1E),
                                     QColor(0xE6, 0xAB, 0x02), QColor(0xD9, 0x5F, 0x02), QColor(0xA5, 0x0F, 0x15)};
    constexpr size_t last = std::size(anchors) - 1;
    const double at = count > 1 ? static_cast<double>(i) * last / static_cast<double>(count - 1) : 0.0;
    const size_t from = std::min(static_cast<size_t>(at), last - 1);
    const double t = at - static_cast<double>(from);
    auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    const QColor &a = anchors[from], &b = anchors[from + 1];
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

bool WriteSizesPlot(const std::vector<SizeResult>& results, const QString& title, const QString& file) {
    // The levels, from the first store that has them.
    std::vector<int> levels;
    for (const SizeResult& size : results) {
        if (size.levels.size() > levels.size()) {
            levels.clear();
            for (const LevelResult& r : size.levels) levels.push_back(r.level);
        }
    }

    // Per level a colour of its own; the vote's line solid with circles, the nearest picture's
    // dashed with diamonds beside it. The styles live as long as the drawing.
    std::vector<Style> styles;
    styles.reserve(2 * levels.size() + 2);
    std::vector<Drawn> lines, entries;
    for (size_t l = 0; l < levels.size(); ++l) {
        const QColor colour = LevelColour(l, levels.size());
        styles.push_back({nullptr, &LevelResult::nearest, colour, 1.8, Qt::DashLine, Shape::Diamond, 16});
        const Style* nearest = &styles.back();
        styles.push_back({nullptr, &LevelResult::found, colour, 2.5, Qt::SolidLine, Shape::Circle, 10});
        const Style* found = &styles.back();
        QList<QPointF> foundPoints, nearestPoints;
        for (const SizeResult& size : results) {
            if (l >= size.levels.size() || size.levels[l].trials == 0) continue;
            const LevelResult& r = size.levels[l];
            const double x = std::log2(static_cast<double>(size.pictures));
            const double trials = static_cast<double>(r.trials);
            foundPoints.append(QPointF(x, 100.0 * static_cast<double>(r.found) / trials));
            nearestPoints.append(QPointF(x, 100.0 * static_cast<double>(r.nearest) / trials));
        }
        const QString level = QString("%1% noise").arg(levels[l]);
        lines.push_back({nearest, level + ", nearest", nearestPoints});
        lines.push_back({found, level, foundPoints});
        entries.push_back({found, level, {}});
    }
    const QColor grey(0x60, 0x60, 0x60);
    styles.push_back({nullptr, &LevelResult::found, grey, 2.5, Qt::SolidLine, Shape::Circle, 10});
    entries.push_back({&styles.back(), "the vote found the chosen picture", {}});
    styles.push_back({nullptr, &LevelResult::nearest, grey, 1.8, Qt::DashLine, Shape::Diamond, 16});
    entries.push_back({&styles.back(), "the nearest picture is the chosen one", {}});

    // The stores across on a scale of their logarithm (sizes that double lie evenly apart),
    // each labelled with its size.
    auto* x = new QCategoryAxis;
    x->setTitleText("Stored pictures");
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    double from = 0, to = 1;
    if (!results.empty()) {
        from = std::log2(static_cast<double>(results.front().pictures));
        to = std::log2(static_cast<double>(results.back().pictures));
    }
    if (to - from < 1) {
        from -= 0.5;
        to += 0.5;
    }
    const double margin = kMargin * (to - from);
    x->setRange(from - margin, to + margin);
    x->setStartValue(from - margin);
    for (const SizeResult& size : results)
        x->append(QString::number(size.pictures), std::log2(static_cast<double>(size.pictures)));

    const double height = 620;
    const QSize size(static_cast<int>(kWidth), static_cast<int>(height));
    QGraphicsScene scene;
    AddChart(scene, Chart(title, lines, 100, 10, "%d", x), entries, 0, height);
    return Render(scene, size, title, file);
}

QString RatePlotTitle(size_t pictures, uint64_t searchesPerLevel) {
    return QString("Recognition rate: %1 pictures, %2 searches per level")
        .arg(static_cast<qulonglong>(pictures))
        .arg(static_cast<qulonglong>(searchesPerLevel));
}

QString SizesPlotTitle(int trials) {
    return QString("Recognition rate against the number of stored pictures, %1 searches per picture and level")
        .arg(trials);
}
