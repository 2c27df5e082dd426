#pragma once

#include "Evaluation.h"

#include <QString>

#include <vector>

// Draws the share of each outcome against the noise level (one line per outcome) and writes
// it to `file` as PNG or SVG. Needs a QApplication. Returns false when the file cannot be
// written.
bool WritePlot(const std::vector<LevelResult>& results, const QString& title, const QString& file);
