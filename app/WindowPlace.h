#pragma once

// Where a secondary window of the program opens: where the user left it, or centred, and
// always within the available area of its screen.

#include <QSize>

class QWidget;

// Places `window` before it is first shown: the geometry saved under `settingsKey` (QSettings)
// when there is one, else `preferred` (bounded by the screen) centred on the screen of its
// parent; then, when that is not wholly on the screen's available area, it is shrunk and moved
// into it (never below the window's minimum size).
void PlaceWindow(QWidget& window, const char* settingsKey, QSize preferred);
