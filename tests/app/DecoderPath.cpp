// Linked into every Qt test program: the picture loader finds the decoding helper where the
// build put it, not beside the test program.

#include "DecoderProcess.h"

namespace {

const bool kDecoderPathSet = [] {
    SetPictureDecoderPath(PARCEPT_DECODER_PATH);
    return true;
}();

}  // namespace
