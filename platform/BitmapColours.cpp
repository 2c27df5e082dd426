/*
 * Converts a bitmap's stored rows into one 0xAARRGGBB value per pixel. Indexed depths look each
 * index up in the palette, and 24 bits reads its bytes directly. 16 and 32 bits go through one
 * Channel per mask, taken from Masks(), so bitmaps without masks use the default layouts.
 */
#include "Bitmap.h"

#include <algorithm>
#include <bit>

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kBlack = kOpaque;

// One channel of a bit-field pixel: where its bits lie and how to bring them to 0..255.
class Channel {
public:
    // The shift is the position of the mask's lowest set bit, and max_ is the channel's largest
    // value: mask 0x7C00 gives shift 10 and max 31.
    explicit Channel(uint32_t mask)
        : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), max_(mask >> shift_) {}

    bool Present() const { return mask_ != 0; }

    // The channel's value in `pixel`, scaled to 8 bits with rounding (0 when absent).
    uint32_t Scale(uint32_t pixel) const {
        if (max_ == 0) return 0;
        const uint64_t value = (pixel & mask_) >> shift_;
        // Rounds to the nearest value: with max 31, value 16 gives (4080 + 15) / 31 = 132 and
        // value 31 gives 255. The 64-bit product keeps a full 32-bit mask from overflowing.
        return static_cast<uint32_t>((value * 255 + max_ / 2) / max_);
    }

private:
    uint32_t mask_;
    int shift_;
    uint64_t max_;
};

}  // namespace

std::vector<uint32_t> TBitmap::ToArgb32() const {
    std::vector<uint32_t> out;
    // An empty bitmap, or one with no width or height, gives an empty vector.
    if (Empty() || width_ <= 0 || height_ <= 0) return out;
    const auto width = static_cast<size_t>(width_);
    out.resize(width * static_cast<size_t>(height_));

    const BitMasks masks = Masks();
    const Channel red(masks.red), green(masks.green), blue(masks.blue);
    // Only a 32-bit picture takes its alpha from the pixels.
    const Channel alpha(bitCount_ == 32 ? masks.alpha : 0);

    auto paletteColour = [this](unsigned index) {
        // An index past the end of the palette, and any index into an empty palette, paints black.
        return index < palette_.size() ? palette_[index] : kBlack;
    };
    auto maskedColour = [&](uint32_t pixel) {
        // Without an alpha channel every pixel is opaque, so a 16-bit bitmap's alpha mask is
        // ignored.
        const uint32_t a = alpha.Present() ? alpha.Scale(pixel) : 0xFFu;
        return (a << 24) | (red.Scale(pixel) << 16) | (green.Scale(pixel) << 8) | blue.Scale(pixel);
    };

    for (int32_t row = 0; row < height_; ++row) {
        const uint8_t* src = ScanLine(row);
        uint32_t* dst = out.data() + static_cast<size_t>(row) * width;
        switch (bitCount_) {
        case 1:
            // The leftmost pixel is the byte's highest bit: x = 9 reads bit 6 of byte 1.
            for (size_t x = 0; x < width; ++x) dst[x] = paletteColour((src[x / 8] >> (7 - x % 8)) & 1u);
            break;
        case 4:
            // The high nibble holds the left pixel.
            for (size_t x = 0; x < width; ++x)
                dst[x] = paletteColour(x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2] & 0x0Fu);
            break;
        case 8:
            for (size_t x = 0; x < width; ++x) dst[x] = paletteColour(src[x]);
            break;
        case 16:
            // Pixels are stored little-endian, low byte first.
            for (size_t x = 0; x < width; ++x, src += 2)
                dst[x] = maskedColour(uint32_t{src[0]} | (uint32_t{src[1]} << 8));
            break;
        case 24:
            // Stored blue, green, red.
            for (size_t x = 0; x < width; ++x, src += 3)
                dst[x] = kOpaque | (uint32_t{src[2]} << 16) | (uint32_t{src[1]} << 8) | src[0];
            break;
        case 32:
            for (size_t x = 0; x < width; ++x, src += 4)
                dst[x] = maskedColour(uint32_t{src[0]} | (uint32_t{src[1]} << 8) |
                                      (uint32_t{src[2]} << 16) | (uint32_t{src[3]} << 24));
            break;
        // Any other bit count paints the row black.
        default:
            std::fill(dst, dst + width, kBlack);
            break;
        }
    }
    return out;
}
