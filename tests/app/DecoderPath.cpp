// Linked into every Qt test program: the picture loader finds the decoding helpers where the
// build put them, not beside the test program.

#include "HelperDecoding.h"

namespace {

const bool kDecoderPathSet = [] {
    SetPictureDecoderPath(DecoderHelper::Pictures, PARCEPT_DECODER_PATH);
    SetPictureDecoderPath(DecoderHelper::Jpeg, PARCEPT_JPEG_DECODER_PATH);
    return true;
}();

}  // namespace
