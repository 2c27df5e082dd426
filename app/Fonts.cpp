#include "Fonts.h"

#include <QStringList>

namespace {

QFont MakeFont(const QStringList& families, QFont::StyleHint hint, int pixelSize,
               QFont::Weight weight, bool italic) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setItalic(italic);
    return font;
}

}  // namespace

QFont WindowFont(int pixelSize, QFont::Weight weight, bool italic) {
    // Then fonts of about the same widths, so the captions fit their places.
    static const QStringList families{"MS Sans Serif", "Microsoft Sans Serif", "Arial",
                                      "Liberation Sans", "Nimbus Sans", "sans-serif"};
    return MakeFont(families, QFont::SansSerif, pixelSize, weight, italic);
}

QFont NarrowWindowFont(int pixelSize) {
    // Arial Narrow's free twin first; without a narrow face, the window's own.
    static const QStringList families{"Arial Narrow", "Liberation Sans Narrow", "Arial",
                                      "Liberation Sans", "sans-serif"};
    return MakeFont(families, QFont::SansSerif, pixelSize, QFont::Normal, false);
}

QFont SerifFont(int pixelSize, QFont::Weight weight) {
    static const QStringList families{"MS Serif", "Times New Roman", "Liberation Serif",
                                      "Nimbus Roman", "serif"};
    return MakeFont(families, QFont::Serif, pixelSize, weight, false);
}
