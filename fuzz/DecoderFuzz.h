#pragma once

#include "PictureDecoding.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// Runs a child's decoding of one picture of `format` in this process (`decode` writes its
// reply), and the loader's reading of the reply it makes: the reply must be well formed, and
// hold a picture within the picture limits, the kind's own error, or out of memory. Aborts
// otherwise.
void FuzzReply(PictureFormat format, const std::function<bool(const ReplyWrite&)>& decode);

// FuzzReply of parcept-decode's decoding of an icon or metafile.
void FuzzDecodeToReply(PictureFormat format, const uint8_t* data, size_t size);
