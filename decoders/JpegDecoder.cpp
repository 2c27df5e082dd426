#include "JpegDecoder.h"

#include "Errors.h"
#include "PictureLimits.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// libjpeg reports a fatal error through error_exit, which must not return. We leave by
// longjmp back to Decompress; only C frames and trivially destructible objects lie between.
struct ErrorManager {
    jpeg_error_mgr pub;  // first member: libjpeg hands us a pointer to it
    std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// A premature end of the data is only a warning to libjpeg, which pads the rest of the
// picture with grey; a truncated file is an error to us. Other warnings are counted and
// otherwise ignored, and nothing goes to standard error.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) cinfo->err->error_exit(cinfo);
    ++cinfo->err->num_warnings;
}

void OutputMessage(j_common_ptr) {}

enum class Outcome { Decoded, Damaged, TooLarge };

// The bytes libjpeg keeps for the coefficients of the whole picture when the file has several
// scans (progressive files, or components in separate scans): 64 coefficients of 2 bytes a
// block, every component at its own sampling, rounded up to whole sample groups as libjpeg
// allocates them. Each component may be sampled at full size, so a file of a few hundred bytes
// can ask for several times the pixels' own memory here.
uint64_t CoefficientBytes(const jpeg_decompress_struct& cinfo) {
    uint64_t total = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        const uint64_t h = static_cast<uint64_t>(std::max(comp.h_samp_factor, 1));
        const uint64_t v = static_cast<uint64_t>(std::max(comp.v_samp_factor, 1));
        const uint64_t columns = (uint64_t{comp.width_in_blocks} + h - 1) / h * h;
        const uint64_t rows = (uint64_t{comp.height_in_blocks} + v - 1) / v * v;
        total += columns * rows * DCTSIZE2 * sizeof(JCOEF);
    }
    return total;
}

// Adobe writes CMYK inverted (0 is full ink), which is what every CMYK JPEG in practice holds.
// Converts a row of CMYK samples to opaque 0xFFRRGGBB pixels in native byte order, in place
// (both are 4 bytes a pixel).
void CmykRowToRgb32(unsigned char* row, uint32_t width, bool inverted) {
    for (uint32_t x = 0; x < width; ++x) {
        unsigned c = row[4 * x], m = row[4 * x + 1], y = row[4 * x + 2], k = row[4 * x + 3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        const uint32_t pixel = 0xFF000000u | (c * k / 255) << 16 | (m * k / 255) << 8 | y * k / 255;
        std::memcpy(row + 4 * x, &pixel, 4);
    }
}

// Runs libjpeg over the bytes into `picture`, whose pixels the caller owns. Nothing in this
// frame has a destructor, so the longjmp from ErrorExit skips no clean-up; the caller destroys
// `cinfo` in every case.
Outcome Decompress(jpeg_decompress_struct& cinfo, ErrorManager& err, const unsigned char* data,
                   unsigned long size, JpegPicture& picture) {
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ErrorExit;
    err.pub.emit_message = EmitMessage;
    err.pub.output_message = OutputMessage;
    if (setjmp(err.jump)) return Outcome::Damaged;

    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);

    ReplyLayout layout = ReplyLayout::Rgb888;
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo.out_color_space = JCS_GRAYSCALE;
        layout = ReplyLayout::Grey8;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo.out_color_space = JCS_CMYK;
        layout = ReplyLayout::Rgb32;
        break;
    default:
        cinfo.out_color_space = JCS_RGB;
        break;
    }
    if (!FitsPictureLimits(cinfo.image_width, cinfo.image_height)) return Outcome::TooLarge;
    if (jpeg_has_multiple_scans(&cinfo) && CoefficientBytes(cinfo) > TBitmap::kMaxPixelBytes)
        return Outcome::TooLarge;
    picture.width = cinfo.image_width;
    picture.height = cinfo.image_height;
    picture.layout = layout;
    const size_t rowBytes = picture.RowBytes();
    // Left uninitialised: libjpeg writes every row.
    picture.pixels.reset(new (std::nothrow) unsigned char[rowBytes * picture.height]);
    if (!picture.pixels) return Outcome::TooLarge;

    jpeg_start_decompress(&cinfo);
    const bool cmyk = cinfo.out_color_space == JCS_CMYK;
    while (cinfo.output_scanline < cinfo.output_height) {
        unsigned char* row = picture.pixels.get() + rowBytes * cinfo.output_scanline;
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&cinfo, rows, 1);
        if (cmyk) CmykRowToRgb32(row, picture.width, cinfo.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&cinfo);
    return Outcome::Decoded;
}

}  // namespace

JpegPicture DecodeJpeg(const unsigned char* data, size_t size) {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    JpegPicture picture;
    const Outcome outcome =
        Decompress(cinfo, err, data, static_cast<unsigned long>(size), picture);
    const int code = err.pub.msg_code;
    jpeg_destroy_decompress(&cinfo);
    switch (outcome) {
    case Outcome::Decoded: return picture;
    case Outcome::TooLarge: throw OutOfMemoryError();
    case Outcome::Damaged: break;
    }
    throw JpegError(code);
}

bool WriteJpegReply(const unsigned char* data, size_t size, const ReplyWrite& write) {
    ReplyStatus status = ReplyStatus::Invalid;
    int32_t code = 0;
    try {
        const JpegPicture picture = DecodeJpeg(data, size);
        return WritePictureRows(picture.layout, picture.width, picture.height,
                                picture.pixels.get(), picture.RowBytes(), write);
    } catch (const JpegError& e) {
        code = e.code();
    } catch (const OutOfMemoryError&) {
        status = ReplyStatus::OutOfMemory;
    } catch (const std::bad_alloc&) {
        status = ReplyStatus::OutOfMemory;
    }
    return WriteErrorReply(status, code, write);
}
