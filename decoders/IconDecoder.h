#pragma once

// The icon decoder of parcept-decode's children.

#include "PictureErrors.h"

#include <QByteArray>
#include <QImage>

// Decodes an icon file (.ico) held in memory and returns its largest image (the first of
// equally large ones). Only that image is decoded: the sizes come from the directory and from
// each image's own header. Throws InvalidGraphicError ("Icon image is not valid") for anything
// that is not a readable icon file, including a directory entry whose image lies outside the
// file.
QImage DecodeIcon(const QByteArray& bytes);
