#include "Plot.h"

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

namespace {

// A series whose every rate stays under this share (in per cent) would lie on the axis; it is
// drawn again, enlarged, in a panel below the main plot.
constexpr double kLowRate = 10.0;

// How far, as a share of an axis, the plot reaches past 0 and past its top, so the markers at
// the ends are drawn whole inside the frame.
constexpr double kMargin = 0.035;

// The picture's width in pixels.
constexpr double kWidth = 900;

enum class Shape { Circle, Square, Cross };

// How one outcome is drawn. The three can lie on each other (along 0% above all), so each has
// a line style and a marker of its own, drawn in this order: large hollow circles first, then
// filled squares, then thin crosses on top, so all three show where they meet.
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

// A chart of `series`, the noise from 0 to 100% across and the share from 0 to `top` up, with
// a tick every `step` labelled in `format`. Its legend is drawn apart (Legend), where the line
// styles show.
QChart* Chart(const QString& title, const std::vector<Drawn>& series, double top, double step, const char* format) {
    auto* chart = new QChart;
    chart->setTitle(title);
    QValueAxis* x = Axis("Noise, %", 100, 10, "%d");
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

// A chart of `series` with its legend, `height` high in all, from `top` down.
void AddChart(QGraphicsScene& scene, QChart* chart, const std::vector<Drawn>& series, double top, double height) {
    const double legend = Legend(series, 0, nullptr);
    scene.addItem(chart);  // the scene owns the chart from here on
    chart->setGeometry(QRectF(0, top, kWidth, height - legend));
    Legend(series, top + height - legend, &scene);
}

// The smallest of 1, 2, 5 and 10 that is at least `rate`.
double PanelTop(double rate) {
    for (double top : {1.0, 2.0, 5.0}) {
        if (rate <= top) return top;
    }
    return kLowRate;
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
    AddChart(scene, Chart(title, all, 100, 10, "%d"), all, 0, mainHeight);
    if (!low.empty()) {
        // Labels as wide as the main plot's "100", so the two plots nearly line up.
        const double top = PanelTop(lowTop);
        const QString panelTitle = QString("Enlarged: the outcomes that stay under %1%").arg(kLowRate);
        AddChart(scene, Chart(panelTitle, low, top, top / 5, "%.1f"), low, mainHeight, panelHeight);
    }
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
