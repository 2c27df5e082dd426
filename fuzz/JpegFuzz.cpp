// Fuzz target: any bytes given to the JPEG helper's decoder (our checks, then libjpeg) give a
// well-formed reply: a picture within the limits, a "JPEG error #<code>" or out of memory.

#include "DecoderFuzz.h"
#include "FuzzTarget.h"
#include "JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <optional>

#include <jpeglib.h>

namespace {

// libjpeg does not stop at a scan that ends early: it fills the rest of the picture and goes
// on, so a few hundred bytes can make it write a picture of hundreds of megabytes for seconds.
// That is the helper's CPU and memory limits' business; here it would only slow the search
// and, together with the coefficients, pass the fuzzer's memory limit. Larger pictures than
// this are not decoded here (their size checks come before anything is allocated, and are
// tested on their own).
constexpr uint64_t kMaxDecodedPixels = uint64_t{1} << 22;

struct HeaderError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// The number of pixels the frame header states; nothing when libjpeg cannot read a header.
std::optional<uint64_t> StatedPixels(const uint8_t* data, size_t size) {
    jpeg_decompress_struct cinfo{};
    HeaderError err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<HeaderError*>(c->err)->jump, 1);
    };
    err.pub.emit_message = [](j_common_ptr, int) {};
    std::optional<uint64_t> pixels;
    if (setjmp(err.jump) == 0) {
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
        jpeg_read_header(&cinfo, TRUE);
        pixels = uint64_t{cinfo.image_width} * cinfo.image_height;
    }
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<uint64_t> pixels = StatedPixels(data, size);
    if (pixels && *pixels > kMaxDecodedPixels) return 0;
    FuzzReply(PictureFormat::Jpeg,
              [&](const ReplyWrite& write) { return WriteJpegReply(data, size, write); });
    return 0;
}
