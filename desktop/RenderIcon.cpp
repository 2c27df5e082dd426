// parcept-render-icon SVG SIZE PNG: draws the icon SVG into a square PNG of SIZE pixels a side,
// for the icon theme's fixed sizes.

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: parcept-render-icon SVG SIZE PNG\n");
        return 2;
    }
    // Shapes drawn into an image need neither a screen nor an application object.
    const int size = std::atoi(argv[2]);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid() || size <= 0) {
        std::fprintf(stderr, "parcept-render-icon: cannot draw %s at %s pixels\n", argv[1], argv[2]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "parcept-render-icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
