/*
 * Builds small JPEG, icon, WMF and EMF files in memory for the picture tests. Only MakeJpeg calls
 * a library, libjpeg's encoder; the other writers assemble each header and record byte by byte
 * with the little-endian Put16 and Put32 helpers. ErrorOf turns a thrown PlatformError into its
 * message so tests can compare it.
 */
#include "PictureFixtures.h"

#include "Errors.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Writes the low 16 bits of `v`, low byte first; higher bits are dropped.
void Put16(QByteArray& out, uint32_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(QByteArray& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// COLORREF: 0x00BBGGRR
uint32_t ColorRef(QRgb c) {
    return uint32_t(qRed(c)) | uint32_t(qGreen(c)) << 8 | uint32_t(qBlue(c)) << 16;
}

}  // namespace

QByteArray MakeJpeg(int width, int height, J_COLOR_SPACE space,
                    const std::vector<unsigned char>& samples, int quality) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates `buffer` and sets `size` as it compresses, so the bytes are copied into
    // the QByteArray before `buffer` is freed with std::free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    // Grey takes 1 byte a pixel, CMYK 4, and any other space 3; `samples` must hold width * height
    // * that count.
    cinfo.input_components = space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
    cinfo.in_color_space = space;
    // jpeg_set_defaults reads in_color_space, so that field is set first; the quality setting then
    // overrides the defaults.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(cinfo.input_components);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg takes non-const rows but only reads them, so the cast leaves `samples`
        // unchanged.
        JSAMPROW row = const_cast<unsigned char*>(samples.data()) + cinfo.next_scanline * stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return bytes;
}

QByteArray MakeIcon(const std::vector<QImage>& images) {
    QByteArray directory, data;
    Put16(directory, 0);  // reserved
    Put16(directory, 1);  // an icon
    Put16(directory, static_cast<uint32_t>(images.size()));
    // The 6-byte icon header plus one 16-byte directory entry per image, so the first image's data
    // starts there; for two images that is 38.
    const uint32_t firstOffset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (const QImage& source : images) {
        const QImage image = source.convertToFormat(QImage::Format_ARGB32);
        const int w = image.width(), h = image.height();
        // Each mask row holds 1 bit a pixel, padded to 32 bits. Example: w = 16 or w = 32 gives 4
        // bytes, and w = 33 gives 8.
        const uint32_t maskStride = ((static_cast<uint32_t>(w) + 31) / 32) * 4;
        QByteArray entry;
        Put32(entry, 40);  // BITMAPINFOHEADER, height counting colour and mask rows
        Put32(entry, static_cast<uint32_t>(w));
        Put32(entry, static_cast<uint32_t>(2 * h));
        Put16(entry, 1);
        Put16(entry, 32);
        for (int i = 0; i < 6; ++i) Put32(entry, 0);
        // QRgb is 0xAARRGGBB, so writing it little-endian stores blue, green, red, alpha.
        for (int y = h - 1; y >= 0; --y)  // colour rows, bottom first
            for (int x = 0; x < w; ++x) Put32(entry, image.pixel(x, y));
        // The mask is all zero bytes, so every pixel's visibility is left to its alpha.
        entry.append(QByteArray(static_cast<qsizetype>(maskStride) * h, '\0'));

        directory.append(static_cast<char>(w & 0xFF));  // 0 would mean 256
        directory.append(static_cast<char>(h & 0xFF));
        directory.append('\0');  // no palette
        directory.append('\0');
        Put16(directory, 1);
        Put16(directory, 32);
        Put32(directory, static_cast<uint32_t>(entry.size()));
        // An entry's offset is the icon header and directory size plus the size of every entry
        // written before it.
        Put32(directory, firstOffset + static_cast<uint32_t>(data.size()));
        data.append(entry);
    }
    return directory + data;
}

QByteArray MakeWmfHalves(int width, int height, QRgb left, QRgb right) {
    QByteArray records;
    uint32_t largest = 0;
    // A record's size counts its 3-word header (size and function) plus its parameters. `largest`
    // keeps the biggest size for META_HEADER; here that is the 8-word pen record.
    const auto record = [&](uint16_t function, std::vector<uint16_t> params) {
        const uint32_t words = 3 + static_cast<uint32_t>(params.size());
        largest = std::max(largest, words);
        Put32(records, words);
        Put16(records, function);
        for (uint16_t p : params) Put16(records, p);
    };
    const auto w = static_cast<uint16_t>(width), h = static_cast<uint16_t>(height);
    const auto half = static_cast<uint16_t>(width / 2);
    const auto brush = [&](QRgb c) {  // META_CREATEBRUSHINDIRECT: solid
        const uint32_t ref = ColorRef(c);
        // The COLORREF is split into two 16-bit words, low word first, between the style and hatch
        // words.
        record(0x02FC, {0, static_cast<uint16_t>(ref & 0xFFFF), static_cast<uint16_t>(ref >> 16), 0});
    };
    record(0x020B, {0, 0});                // META_SETWINDOWORG (y, x)
    record(0x020C, {h, w});                // META_SETWINDOWEXT (y, x)
    record(0x02FA, {5, 0, 0, 0, 0});       // META_CREATEPENINDIRECT: PS_NULL -> object 0
    record(0x012D, {0});                   // META_SELECTOBJECT
    brush(left);                           // object 1
    record(0x012D, {1});
    record(0x041B, {h, half, 0, 0});       // META_RECTANGLE (bottom, right, top, left)
    brush(right);                          // object 2
    record(0x012D, {2});
    record(0x041B, {h, w, 0, half});
    record(0x0000, {});                    // META_EOF

    QByteArray file;
    Put32(file, 0x9AC6CDD7);  // placeable header
    Put16(file, 0);
    Put16(file, 0);
    Put16(file, 0);
    Put16(file, w);
    Put16(file, h);
    Put16(file, 96);  // units per inch
    Put32(file, 0);
    uint16_t checksum = 0;
    // XOR of the ten 16-bit words of the 20 placeable-header bytes written so far.
    for (int i = 0; i < 20; i += 2)
        checksum ^= static_cast<uint16_t>(static_cast<uchar>(file[i]) | static_cast<uchar>(file[i + 1]) << 8);
    Put16(file, checksum);
    Put16(file, 1);  // META_HEADER: in memory, 9 words, version 3
    Put16(file, 9);
    Put16(file, 0x0300);
    // The file size in 16-bit words: the 9-word META_HEADER plus every record.
    Put32(file, static_cast<uint32_t>((18 + records.size()) / 2));
    Put16(file, 3);  // objects
    Put32(file, largest);
    Put16(file, 0);
    return file + records;
}

QByteArray MakeEmfHalves(int width, int height, QRgb left, QRgb right) {
    QByteArray records;
    uint32_t count = 1;  // the header
    // Each record's size is 8 bytes for type and size plus 4 bytes per parameter. `count` starts
    // at 1 so that it includes the header.
    const auto record = [&](uint32_t type, std::vector<uint32_t> params) {
        Put32(records, type);
        Put32(records, 8 + 4 * static_cast<uint32_t>(params.size()));
        for (uint32_t p : params) Put32(records, p);
        ++count;
    };
    const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    record(37, {0x80000008});                  // EMR_SELECTOBJECT: the stock NULL_PEN
    record(39, {1, 0, ColorRef(left), 0});     // EMR_CREATEBRUSHINDIRECT: solid, object 1
    record(37, {1});
    record(43, {0, 0, w / 2, h});              // EMR_RECTANGLE (left, top, right, bottom)
    record(39, {2, 0, ColorRef(right), 0});
    record(37, {2});
    record(43, {w / 2, 0, w, h});
    // The last value equals the record's own 20-byte size.
    record(14, {0, 16, 20});                   // EMR_EOF

    // Each field written below adds up to exactly 108 bytes. The frame's bottom is at offset 36
    // and its right at 32.
    const uint32_t headerSize = 108;
    QByteArray file;
    Put32(file, 1);  // EMR_HEADER
    Put32(file, headerSize);
    for (uint32_t v : {0u, 0u, w - 1, h - 1}) Put32(file, v);  // bounds, inclusive pixels
    // frame in hundredths of a millimetre at 96 dots per inch
    for (uint32_t v : {0u, 0u, w * 2540 / 96, h * 2540 / 96}) Put32(file, v);
    Put32(file, 0x464D4520);  // " EMF"
    Put32(file, 0x10000);
    // The file size in bytes, header included.
    Put32(file, headerSize + static_cast<uint32_t>(records.size()));
    Put32(file, count);
    Put16(file, 3);  // handles
    Put16(file, 0);
    for (int i = 0; i < 3; ++i) Put32(file, 0);   // description, palette
    for (uint32_t v : {1024u, 768u, 271u, 203u}) Put32(file, v);  // device pixels and mm
    for (int i = 0; i < 3; ++i) Put32(file, 0);   // pixel format, OpenGL
    Put32(file, 271000);  // device micrometres
    Put32(file, 203000);
    return file + records;
}

// Only PlatformError is caught; any other exception reaches the caller.
QString ErrorOf(const std::function<void()>& load) {
    try {
        load();
    } catch (const PlatformError& error) {
        return QString::fromStdString(error.what());
    }
    return {};
}
