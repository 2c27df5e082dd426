#pragma once

#include <QByteArray>
#include <QImage>

// Windows metafiles are drawn by turning them into SVG (libwmf for WMF, libemf2svg for EMF)
// and rendering that at the picture's own size, on a transparent background. Both throw
// InvalidGraphicError ("Metafile is not valid") for a file the library cannot read, and
// OutOfMemoryError for a picture larger than the bitmap limits.

// A WMF file, placeable or not; its own size is the one the file states at 96 dots per inch.
QImage RenderWmf(const QByteArray& bytes);
// An EMF file; its own size is its frame (hundredths of a millimetre) at 96 dots per inch.
QImage RenderEmf(const QByteArray& bytes);
