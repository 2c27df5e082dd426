#pragma once

#include <QByteArray>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <functional>

// The metafile targets run our own checks in this process, not the libraries behind them:
// libwmf and libemf2svg are known to read out of bounds and to run away on some files, which
// is why they run in the helper under limits; a fault of theirs found here by chance would
// say nothing about our code. The checks must refuse with "Metafile is not valid" or "Out of
// memory" only, and give an own size within the picture limits.
void FuzzMetafileCheck(const uint8_t* data, size_t size,
                       const std::function<QSize(const QByteArray&)>& check);
