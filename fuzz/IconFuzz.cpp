// Fuzz target: any bytes given to the helper's icon decoder (our choice of the entry shown,
// then Qt's icon reader for that entry only) give a well-formed reply: a picture within the
// limits, "Icon image is not valid" or out of memory.

#include "DecoderFuzz.h"
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDecodeToReply(PictureFormat::Icon, data, size);
    return 0;
}
