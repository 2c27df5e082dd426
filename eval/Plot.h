#pragma once

#include "Evaluation.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <vector>

// Draws the share of each outcome against the noise level (one line per outcome, each with a
// line style and marker of its own) and writes it to `file` as PNG or SVG; outcomes that stay
// under 10% at every level, but not at 0, are drawn again below on a scale of their own. Needs
// a QApplication. Returns false when the file cannot be written.
bool WritePlot(const std::vector<LevelResult>& results, const QString& title, const QString& file);

// Draws the share of searches that found the chosen picture against the number of stored
// pictures (on a logarithmic scale), one colour per noise level, with the share in which the
// nearest picture was the chosen one dashed beside it; writes it as WritePlot does.
bool WriteSizesPlot(const std::vector<SizeResult>& results, const QString& title, const QString& file);

// The titles of the two plots, the same whichever front end writes them: a store of
// `pictures` pictures searched `searchesPerLevel` times at each level; stores compared with
// `trials` searches per picture and level.
QString RatePlotTitle(size_t pictures, uint64_t searchesPerLevel);
QString SizesPlotTitle(int trials);

// The colour of noise level `i` of `count`: from dark blue at the lowest noise through green and
// orange to dark red at the highest, so neighbouring levels look alike and the ends apart.
QColor LevelColour(size_t i, size_t count);
