#include "BmpReader.h"

#include "Errors.h"
#include "InputFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kFileHeaderBytes = 14;

// Sizes of the info header that tell its kind.
constexpr uint32_t kCoreHeader = 12;    // OS/2 1.x: 16-bit width and height, 3-byte palette
constexpr uint32_t kOs2ShortHeader = 16;  // OS/2 2.x with only the first fields
constexpr uint32_t kInfoHeader = 40;
constexpr uint32_t kV2Header = 52;      // + red, green, blue masks
constexpr uint32_t kV3Header = 56;      // + alpha mask
constexpr uint32_t kOs2Header = 64;     // OS/2 2.x full header
constexpr uint32_t kV4Header = 108;
constexpr uint32_t kV5Header = 124;

enum Compression : uint32_t {
    kRgb = 0,
    kRle8 = 1,
    kRle4 = 2,
    kBitFields = 3,
    kAlphaBitFields = 6,
};

// More palette entries than this are never of use: an index of 8 bits reaches 256 at most.
constexpr uint32_t kMaxPaletteEntries = 256;

[[noreturn]] void Fail() { throw InvalidBitmapError(); }

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

int32_t GetSigned32(const uint8_t* p) { return static_cast<int32_t>(Get32(p)); }

// a x b, refused when the product does not fit in 64 bits.
uint64_t CheckedMul(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) Fail();
    return product;
}

// What the headers say, checked.
struct Layout {
    uint32_t headerSize = 0;
    uint32_t pixelOffset = 0;
    int64_t width = 0;
    int64_t height = 0;  // always positive; see topDown
    bool topDown = false;
    int bitCount = 0;
    uint32_t compression = kRgb;
    uint32_t colorsUsed = 0;
    bool hasMasks = false;
    BitMasks masks;
    uint32_t paletteStart = 0;  // first byte after the headers and any masks that follow them
    uint32_t paletteEntryBytes = 4;
    size_t rowBytes = 0;
    size_t pixelBytes = 0;
};

bool KnownHeaderSize(uint32_t size) {
    for (uint32_t known : {kCoreHeader, kOs2ShortHeader, kInfoHeader, kV2Header, kV3Header,
                           kOs2Header, kV4Header, kV5Header})
        if (size == known) return true;
    return false;
}

// Whether `compression` may go with `bitCount` in a header of `headerSize` bytes.
bool CompressionAllowed(uint32_t headerSize, uint32_t compression, int bitCount) {
    const bool depthOk = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 ||
                         bitCount == 24 || bitCount == 32;
    if (!depthOk) return false;
    switch (compression) {
    case kRgb: return true;
    case kRle8: return bitCount == 8;
    case kRle4: return bitCount == 4;
    // OS/2 2.x gives 3 another meaning (Huffman), and has no 6.
    case kBitFields:
    case kAlphaBitFields:
        return headerSize != kOs2Header && (bitCount == 16 || bitCount == 32);
    default: return false;  // JPEG, PNG, OS/2 RLE24 and anything unknown
    }
}

// A mask must be one run of set bits.
bool Contiguous(uint32_t mask) {
    const uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

// Colour masks must be non-zero; every mask present must be one run of bits inside the pixel,
// and no two may share a bit.
void CheckMasks(const BitMasks& masks, int bitCount) {
    if (masks.red == 0 || masks.green == 0 || masks.blue == 0) Fail();
    const uint32_t pixelBits = bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    uint32_t seen = 0;
    for (uint32_t mask : {masks.red, masks.green, masks.blue, masks.alpha}) {
        if (mask == 0) continue;
        if (!Contiguous(mask) || (mask & ~pixelBits) != 0 || (mask & seen) != 0) Fail();
        seen |= mask;
    }
}

// ReadLayout reads no byte at or past this offset; it looks at the file's length only as a number.
constexpr size_t kLayoutBytes = kFileHeaderBytes + kV5Header + 16;

// Reads and checks the file header, the info header and any masks.
Layout ReadLayout(const uint8_t* data, size_t size) {
    if (size < kFileHeaderBytes + 4) Fail();
    if (data[0] != 'B' || data[1] != 'M') Fail();

    Layout l;
    l.pixelOffset = Get32(data + 10);
    l.headerSize = Get32(data + kFileHeaderBytes);
    if (!KnownHeaderSize(l.headerSize)) Fail();
    if (size - kFileHeaderBytes < l.headerSize) Fail();
    const uint8_t* h = data + kFileHeaderBytes;

    uint16_t planes = 0;
    if (l.headerSize == kCoreHeader) {
        // Unsigned 16-bit sizes: always bottom-up.
        l.width = Get16(h + 4);
        l.height = Get16(h + 6);
        planes = Get16(h + 8);
        l.bitCount = Get16(h + 10);
        l.paletteEntryBytes = 3;
    } else {
        l.width = GetSigned32(h + 4);
        const int64_t height = GetSigned32(h + 8);
        l.topDown = height < 0;
        l.height = l.topDown ? -height : height;
        planes = Get16(h + 12);
        l.bitCount = Get16(h + 14);
        if (l.headerSize >= kInfoHeader) {
            l.compression = Get32(h + 16);
            l.colorsUsed = Get32(h + 32);
        }
    }

    if (planes != 1) Fail();
    // An index of 1, 4 or 8 bits reaches 2, 16 or 256 colours, no more.
    if (l.bitCount <= 8 && l.colorsUsed > (uint32_t{1} << l.bitCount)) Fail();
    if (!CompressionAllowed(l.headerSize, l.compression, l.bitCount)) Fail();
    if (l.width <= 0 || l.height <= 0) Fail();
    if (l.width > TBitmap::kMaxDimension || l.height > TBitmap::kMaxDimension) Fail();
    const bool runLength = l.compression == kRle8 || l.compression == kRle4;
    if (runLength && l.topDown) Fail();

    uint32_t masksAfterHeader = 0;
    if (l.compression == kBitFields || l.compression == kAlphaBitFields) {
        const bool withAlpha = l.compression == kAlphaBitFields;
        const uint8_t* m = h + kInfoHeader;
        if (l.headerSize == kInfoHeader) {
            masksAfterHeader = withAlpha ? 16 : 12;
            if (size - kFileHeaderBytes - kInfoHeader < masksAfterHeader) Fail();
        }
        l.masks.red = Get32(m);
        l.masks.green = Get32(m + 4);
        l.masks.blue = Get32(m + 8);
        // A 52-byte header has no room for alpha; after a 40-byte header it follows only with 6.
        const bool alphaPresent =
            l.headerSize == kInfoHeader ? withAlpha : l.headerSize >= kV3Header;
        if (alphaPresent) l.masks.alpha = Get32(m + 12);
        CheckMasks(l.masks, l.bitCount);
        l.hasMasks = true;
    }

    l.paletteStart = kFileHeaderBytes + l.headerSize + masksAfterHeader;
    if (l.pixelOffset < l.paletteStart || l.pixelOffset > size) Fail();

    // Rows of an uncompressed file, and the storage they make, under the caps.
    const uint64_t rowBytes = (CheckedMul(static_cast<uint64_t>(l.width),
                                          static_cast<uint64_t>(l.bitCount)) + 31) / 32 * 4;
    const uint64_t pixelBytes = CheckedMul(rowBytes, static_cast<uint64_t>(l.height));
    if (pixelBytes > TBitmap::kMaxPixelBytes) Fail();
    // Painting takes four bytes a pixel; a picture that could not be painted under the same
    // cap is refused here rather than later.
    const uint64_t paintBytes =
        CheckedMul(CheckedMul(static_cast<uint64_t>(l.width), static_cast<uint64_t>(l.height)), 4);
    if (paintBytes > TBitmap::kMaxPixelBytes) Fail();
    l.rowBytes = static_cast<size_t>(rowBytes);
    l.pixelBytes = static_cast<size_t>(pixelBytes);
    // An uncompressed file must hold every row; checked before anything is allocated.
    if (!runLength && size - l.pixelOffset < l.pixelBytes) Fail();
    return l;
}

// The palette between the headers and the pixels, as 0xFFRRGGBB. Its length is what the
// header asks for (all 2^bits when it names none), but never more than fits before the pixels.
std::vector<uint32_t> ReadPalette(const uint8_t* data, const Layout& l) {
    uint32_t wanted = l.colorsUsed;
    if (l.bitCount <= 8) {
        const uint32_t full = uint32_t{1} << l.bitCount;
        if (wanted == 0) wanted = full;
    }
    wanted = std::min(wanted, kMaxPaletteEntries);
    const uint32_t room = (l.pixelOffset - l.paletteStart) / l.paletteEntryBytes;
    const uint32_t count = std::min(wanted, room);

    std::vector<uint32_t> palette(count);
    const uint8_t* entry = data + l.paletteStart;
    for (uint32_t i = 0; i < count; ++i, entry += l.paletteEntryBytes) {
        // Stored blue, green, red (and a reserved byte).
        palette[i] = 0xFF000000u | (uint32_t{entry[2]} << 16) | (uint32_t{entry[1]} << 8) | entry[0];
    }
    return palette;
}

// Copies the rows of an uncompressed file, putting them in order from the top. The file
// holds them all (ReadLayout checked).
void CopyRows(const uint8_t* data, const Layout& l, uint8_t* pixels) {
    const uint8_t* src = data + l.pixelOffset;
    for (int64_t i = 0; i < l.height; ++i, src += l.rowBytes) {
        const int64_t row = l.topDown ? i : l.height - 1 - i;
        std::memcpy(pixels + static_cast<size_t>(row) * l.rowBytes, src, l.rowBytes);
    }
}

// Decodes an RLE8 or RLE4 stream into rows of its bit depth. Pixels the stream never sets
// stay index 0. Anything that would leave the picture, or a stream that ends before its
// end-of-bitmap mark, is an invalid file.
class RleDecoder {
public:
    RleDecoder(const uint8_t* stream, size_t length, const Layout& l, uint8_t* pixels)
        : stream_(stream), length_(length), l_(l), pixels_(pixels) {}

    void Run() {
        for (;;) {
            Need(2);
            const uint8_t count = stream_[pos_];
            const uint8_t value = stream_[pos_ + 1];
            pos_ += 2;
            if (count > 0) {
                // An encoded run: RLE4 alternates the two nibbles of `value`.
                for (unsigned i = 0; i < count; ++i) Put(l_.bitCount == 8 ? value : Nibble(value, i));
                continue;
            }
            switch (value) {
            case 0:  // end of line
                x_ = 0;
                if (++y_ > l_.height) Fail();
                break;
            case 1:  // end of bitmap
                return;
            case 2:  // delta: move right and up
                Need(2);
                x_ += stream_[pos_];
                y_ += stream_[pos_ + 1];
                pos_ += 2;
                if (x_ > l_.width || y_ > l_.height) Fail();
                break;
            default: {  // an absolute run of `value` pixels, padded to a 16-bit word
                const size_t bytes = l_.bitCount == 8 ? value : (value + 1u) / 2;
                const size_t padded = bytes + (bytes & 1);
                Need(padded);
                const uint8_t* run = stream_ + pos_;
                for (unsigned i = 0; i < value; ++i)
                    Put(l_.bitCount == 8 ? run[i] : Nibble(run[i / 2], i));
                pos_ += padded;
                break;
            }
            }
        }
    }

private:
    static uint8_t Nibble(uint8_t byte, unsigned i) {
        return i % 2 == 0 ? static_cast<uint8_t>(byte >> 4) : static_cast<uint8_t>(byte & 0x0F);
    }

    // The stream must hold `n` more bytes; running short is a truncated file.
    void Need(size_t n) const {
        if (length_ - pos_ < n) Fail();
    }

    // Sets the pixel at the current position and moves right (only checks the position when
    // there are no pixels to set).
    void Put(uint8_t index) {
        if (x_ >= l_.width || y_ >= l_.height) Fail();
        if (pixels_ == nullptr) {
            ++x_;
            return;
        }
        // y_ counts rows from the bottom, as the stream does.
        uint8_t* row = pixels_ + static_cast<size_t>(l_.height - 1 - y_) * l_.rowBytes;
        if (l_.bitCount == 8) {
            row[x_] = index;
        } else {
            uint8_t& byte = row[x_ / 2];
            byte = x_ % 2 == 0 ? static_cast<uint8_t>((byte & 0x0F) | (index << 4))
                               : static_cast<uint8_t>((byte & 0xF0) | index);
        }
        ++x_;
    }

    const uint8_t* stream_;
    size_t length_;
    const Layout& l_;
    uint8_t* pixels_;
    size_t pos_ = 0;
    int64_t x_ = 0;
    int64_t y_ = 0;
};

std::vector<uint8_t> ZeroedStorage(size_t bytes) {
    try {
        return std::vector<uint8_t>(bytes, 0);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
}

}  // namespace

TBitmap BmpReader::Read(const uint8_t* data, size_t size) {
    if (data == nullptr) Fail();
    const Layout l = ReadLayout(data, size);
    std::vector<uint32_t> palette = ReadPalette(data, l);
    std::vector<uint8_t> pixels = ZeroedStorage(l.pixelBytes);
    if (l.compression == kRle8 || l.compression == kRle4)
        RleDecoder(data + l.pixelOffset, size - l.pixelOffset, l, pixels.data()).Run();
    else
        CopyRows(data, l, pixels.data());

    TBitmap bitmap;
    bitmap.width_ = static_cast<int32_t>(l.width);
    bitmap.height_ = static_cast<int32_t>(l.height);
    bitmap.bitCount_ = l.bitCount;
    bitmap.hasMasks_ = l.hasMasks;
    bitmap.masks_ = l.masks;
    bitmap.rowBytes_ = l.rowBytes;
    bitmap.pixels_ = std::move(pixels);
    bitmap.palette_ = std::move(palette);
    return bitmap;
}

namespace {

// Opens a BMP file and reads its first bytes: the headers (all of a file shorter than them).
// A file larger than any the reader accepts is refused from its length before a byte is read,
// and one that does not begin with "BM" once they are read.
std::vector<uint8_t> OpenHeaders(InputFile& file) {
    if (file.Size() > BmpReader::kMaxFileBytes) Fail();
    std::vector<uint8_t> bytes;
    file.ReadInto(bytes, kLayoutBytes);
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') Fail();
    return bytes;
}

// The layout of a file of `size` bytes whose first bytes are `bytes`, when its headers are all
// there and its pixels are plain rows; nothing for a run-length file, whose stream is read to
// its end, or for a file shorter than it says, which is read whole and refused as such.
std::optional<Layout> PlainLayout(const std::vector<uint8_t>& bytes, uint64_t size) {
    if (bytes.size() < std::min<uint64_t>(size, kLayoutBytes)) return std::nullopt;
    const Layout l = ReadLayout(bytes.data(), static_cast<size_t>(size));
    if (l.compression == kRle8 || l.compression == kRle4) return std::nullopt;
    return l;
}

}  // namespace

BmpShape BmpReader::ReadShape(const std::string& path) {
    InputFile file(path);
    std::vector<uint8_t> bytes = OpenHeaders(file);
    // Of plain rows only the headers are read: the file's length tells whether it holds them.
    std::optional<Layout> l = PlainLayout(bytes, file.Size());
    if (!l) {
        file.ReadInto(bytes, kMaxFileBytes - bytes.size());
        l = ReadLayout(bytes.data(), bytes.size());
        if (l->compression == kRle8 || l->compression == kRle4)
            RleDecoder(bytes.data() + l->pixelOffset, bytes.size() - l->pixelOffset, *l, nullptr).Run();
    }
    return {static_cast<int32_t>(l->width), static_cast<int32_t>(l->height),
            PixelFormatOf(l->bitCount, l->hasMasks, l->masks)};
}

void TBitmap::LoadFromMemory(const uint8_t* data, size_t size) {
    // Parse into a fresh bitmap first, so a failure leaves this one as it was.
    *this = BmpReader::Read(data, size);
}

void TBitmap::LoadFromFile(const std::string& path) {
    InputFile file(path);
    // A file that does not begin like a BMP file is refused before the rest is read, so a large
    // file of another kind costs nothing; of plain rows nothing past the last row is read.
    std::vector<uint8_t> bytes = OpenHeaders(file);
    const std::optional<Layout> plain = PlainLayout(bytes, file.Size());
    const size_t wanted = plain ? plain->pixelOffset + plain->pixelBytes : BmpReader::kMaxFileBytes;
    if (wanted > bytes.size()) file.ReadInto(bytes, wanted - bytes.size());
    *this = BmpReader::Read(bytes.data(), bytes.size());
}
