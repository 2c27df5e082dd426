#pragma once

#include <QFont>

// The window's fonts by their character height in pixels. Where the classic Windows fonts are
// missing, Qt substitutes one of the same style (sans serif or serif).

// "MS Sans Serif" at `pixelSize`.
QFont WindowFont(int pixelSize, QFont::Weight weight = QFont::Normal, bool italic = false);

// The narrow face of the window's family at `pixelSize`, for text that must fit a small area.
QFont NarrowWindowFont(int pixelSize);

// "MS Serif" at `pixelSize`.
QFont SerifFont(int pixelSize, QFont::Weight weight = QFont::Normal);
