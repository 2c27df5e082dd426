#pragma once

#include <QByteArray>
#include <QImage>
#include <QRgb>

#include <QString>

#include <jpeglib.h>

#include <functional>
#include <vector>

// Writers of small picture files for the picture loader's tests, so that each test makes
// exactly the file it needs. Only the JPEG writer uses a library (libjpeg's encoder); the
// icon and metafile writers lay out the bytes themselves.

// A baseline JPEG of `width` x `height` from `samples` (row after row, `components` bytes a
// pixel) in `space`: JCS_GRAYSCALE (1), JCS_RGB (3) or JCS_CMYK (4, written inverted as
// Adobe writes it, with an Adobe marker).
QByteArray MakeJpeg(int width, int height, J_COLOR_SPACE space,
                    const std::vector<unsigned char>& samples, int quality = 95);

// An icon file holding `images` in order, each as a 32-bit image with an all-clear mask.
QByteArray MakeIcon(const std::vector<QImage>& images);

// A picture of `width` x `height` pixels whose left half (x < width / 2) is `left` and right
// half is `right`, as a placeable WMF at 96 units per inch and as an EMF whose frame is the
// same size at 96 dots per inch.
QByteArray MakeWmfHalves(int width, int height, QRgb left, QRgb right);
QByteArray MakeEmfHalves(int width, int height, QRgb left, QRgb right);

// Runs `load` and gives the text of the PlatformError it throws ("" when it throws none).
QString ErrorOf(const std::function<void()>& load);
