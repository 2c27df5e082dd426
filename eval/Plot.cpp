#include "Plot.h"

#include <QChart>
#include <QGraphicsScene>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QSvgGenerator>
#include <QValueAxis>

bool WritePlot(const std::vector<LevelResult>& results, const QString& title, const QString& file) {
    auto* chart = new QChart;
    chart->setTitle(title);
    struct Line {
        const char* name;
        int64_t LevelResult::*count;
        QColor colour;
    };
    const Line lines[] = {
        {"found the chosen picture", &LevelResult::found, QColor(0x2E, 0x7D, 0x32)},
        {"found another listed picture", &LevelResult::other, QColor(0xEF, 0x6C, 0x00)},
        {"found no listed picture", &LevelResult::none, QColor(0xC6, 0x28, 0x28)},
    };
    auto* x = new QValueAxis;
    x->setTitleText("Noise, %");
    x->setRange(0, 100);
    x->setTickCount(11);
    x->setLabelFormat("%d");
    auto* y = new QValueAxis;
    y->setTitleText("Share of searches, %");
    y->setRange(0, 100);
    y->setTickCount(11);
    y->setLabelFormat("%d");
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (const Line& line : lines) {
        auto* series = new QLineSeries;
        series->setName(line.name);
        series->setPen(QPen(line.colour, 2.5));
        series->setPointsVisible(true);
        for (const LevelResult& r : results) {
            if (r.trials == 0) continue;
            series->append(r.level, 100.0 * static_cast<double>(r.*(line.count)) / static_cast<double>(r.trials));
        }
        chart->addSeries(series);
        series->attachAxis(x);
        series->attachAxis(y);
    }
    chart->legend()->setAlignment(Qt::AlignBottom);

    // The chart is drawn from its own scene, laid out at the picture's size.
    const QSize size(900, 560);
    QGraphicsScene scene;
    scene.addItem(chart);  // the scene owns the chart from here on
    chart->setGeometry(QRectF(QPointF(0, 0), size));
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
