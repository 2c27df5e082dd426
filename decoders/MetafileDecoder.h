#pragma once

// The metafile decoders of parcept-decode's children. Windows metafiles are drawn by turning
// them into SVG (libwmf for WMF, libemf2svg for EMF) and rendering that at the picture's own
// size, on a transparent background. Every function here throws InvalidGraphicError ("Metafile is not valid") for a file that cannot be read,
// and OutOfMemoryError for a picture larger than the bitmap limits.

#include "PictureErrors.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

// A metafile turned into SVG, with the size it is to be drawn at.
struct MetafileSvg {
    QByteArray svg;
    QSize ownSize;
};

// Our own checks of a file before any library sees it, where the libraries are known to fail
// (they read past a record, or spend far more time or memory than the file could need).
// A WMF: the header, and its largest record no larger than the file. An EMF: the header,
// its description inside the header record, the records chained up to an end-of-file record,
// each inside the file, a comment's data inside its record (and EMF+ records inside the
// comment), and a frame that agrees with the bounds of the drawing. The EMF check gives the
// picture's own size: its frame (hundredths of a millimetre) at 96 dots per inch, or its
// bounds when the frame is empty.
void CheckWmf(const QByteArray& bytes);
QSize CheckEmf(const QByteArray& bytes);

// The checks above, then the conversion by the library. A WMF's own size is the one the file
// states at 96 dots per inch.
MetafileSvg WmfToSvg(const QByteArray& bytes);
MetafileSvg EmfToSvg(const QByteArray& bytes);

// Draws converted SVG at its own size on a transparent picture. SVG that holds text needs a
// QGuiApplication for its fonts; the caller makes one first.
QImage RenderMetafileSvg(const MetafileSvg& metafile);

// Conversion and drawing in one.
QImage RenderWmf(const QByteArray& bytes);
QImage RenderEmf(const QByteArray& bytes);
