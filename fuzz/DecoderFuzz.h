#pragma once

#include "PictureDecoding.h"

#include <cstddef>
#include <cstdint>

// Runs the helper's decoding of one picture in this process, and the loader's reading of the
// reply it makes: the reply must be well formed, and hold a picture within the picture limits,
// the kind's own error, or out of memory. Aborts otherwise.
void FuzzDecodeToReply(PictureFormat format, const uint8_t* data, size_t size);
