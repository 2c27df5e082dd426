#pragma once

#include <QByteArray>
#include <QImage>

// Decodes an icon file (.ico) held in memory and returns its largest image (the first of
// equally large ones). Throws InvalidGraphicError ("Icon image is not valid") for anything
// that is not a readable icon file.
QImage DecodeIcon(const QByteArray& bytes);
