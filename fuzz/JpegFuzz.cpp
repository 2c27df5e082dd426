// Fuzz target: any bytes given to the helper's JPEG decoder (our checks, then libjpeg) give a
// well-formed reply: a picture within the limits, a "JPEG error #<code>" or out of memory.

#include "DecoderFuzz.h"
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDecodeToReply(PictureFormat::Jpeg, data, size);
    return 0;
}
