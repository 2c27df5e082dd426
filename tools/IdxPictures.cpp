/*
 * Turns an idx file of grey pictures into uncompressed 8-bit BMP files. ReadIdxPictureHeader and
 * ReadIdxLabels both go through ReadHeader, which checks the magic bytes and decodes the
 * big-endian sizes. WriteIdxPictures checks everything it can before touching the disk: the
 * picture header, the count and the labels. It then reads the pictures one after another from the
 * same stream, encodes each with GreyBmp and writes it. The images stream must therefore start at
 * the file's first byte, because each picture read follows directly on the header read.
 */
#include "IdxPictures.h"

#include "ListFile.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// The largest side of a picture the program reads from a BMP file.
constexpr uint32_t kLargestSide = 32768;

// Most significant byte first: the bytes 00 00 EA 60 give 60000.
uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// Reads the magic number and the `dimensions` sizes of an idx file of unsigned bytes.
std::vector<uint32_t> ReadHeader(std::istream& in, uint8_t dimensions, const char* what) {
    std::array<uint8_t, 4> magic{};
    if (!in.read(reinterpret_cast<char*>(magic.data()), 4)) throw std::runtime_error(std::string(what) + ": no idx header");
    if (magic[0] != 0 || magic[1] != 0 || magic[2] != 0x08 || magic[3] != dimensions)
        throw std::runtime_error(std::string(what) + ": not an idx file of unsigned bytes in " +
                                 std::to_string(dimensions) + " dimensions");
    // For a picture file the sizes come in file order: count, rows, columns.
    std::vector<uint32_t> sizes(dimensions);
    for (uint32_t& size : sizes) {
        std::array<uint8_t, 4> bytes{};
        if (!in.read(reinterpret_cast<char*>(bytes.data()), 4)) throw std::runtime_error(std::string(what) + ": the idx header is cut short");
        size = BigEndian32(bytes.data());
    }
    return sizes;
}

// Least significant byte first: the value 1078 (0x436) with two bytes gives 36 04.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

IdxPictureHeader ReadIdxPictureHeader(std::istream& in) {
    const std::vector<uint32_t> sizes = ReadHeader(in, 3, "pictures");
    IdxPictureHeader header{sizes[0], sizes[1], sizes[2]};
    // The 32768 bound keeps stride times height at no more than 2^30, so the BMP sizes fit in
    // uint32_t and the sides fit in int32_t. A count of zero is not rejected here.
    if (header.rows == 0 || header.columns == 0 || header.rows > kLargestSide || header.columns > kLargestSide)
        throw std::runtime_error("pictures: a picture of " + std::to_string(header.rows) + " x " +
                                 std::to_string(header.columns) + " pixels cannot be written as a BMP file");
    return header;
}

std::vector<uint8_t> ReadIdxLabels(std::istream& in, size_t count) {
    const uint32_t held = ReadHeader(in, 1, "labels")[0];
    if (count > held) throw std::runtime_error("labels: the file holds " + std::to_string(held) + " labels, fewer than " + std::to_string(count));
    std::vector<uint8_t> labels(count);
    if (!in.read(reinterpret_cast<char*>(labels.data()), static_cast<std::streamsize>(count)))
        throw std::runtime_error("labels: the file ends before label " + std::to_string(in.gcount()));
    return labels;
}

std::vector<uint8_t> GreyBmp(int32_t width, int32_t height, const uint8_t* pixels) {
    // Each row is rounded up to a multiple of four bytes: a width of 28 stays 28 and a width of 30
    // becomes 32.
    const uint32_t stride = (static_cast<uint32_t>(width) + 3) / 4 * 4;
    const uint32_t pixelBytes = stride * static_cast<uint32_t>(height);
    // 14 bytes of file header, 40 of information header and 1024 of palette give 1078.
    const uint32_t offset = 14 + 40 + 256 * 4;
    std::vector<uint8_t> out;
    out.reserve(offset + pixelBytes);
    // File header, then the 40-byte information header.
    out.push_back('B');
    out.push_back('M');
    PutLe(out, offset + pixelBytes, 4);
    PutLe(out, 0, 4);
    PutLe(out, offset, 4);
    PutLe(out, 40, 4);
    PutLe(out, static_cast<uint32_t>(width), 4);
    // A positive height marks the rows as stored bottom-up, which is why the loop below starts at
    // the last row.
    PutLe(out, static_cast<uint32_t>(height), 4);
    PutLe(out, 1, 2);     // planes
    PutLe(out, 8, 2);     // bits per pixel
    PutLe(out, 0, 4);     // no compression
    PutLe(out, pixelBytes, 4);
    PutLe(out, 2835, 4);  // 72 dots per inch, as pixels per metre
    PutLe(out, 2835, 4);
    PutLe(out, 256, 4);   // palette entries used
    PutLe(out, 256, 4);   // and needed
    // i * 0x010101 puts i in the blue, green and red bytes and zero in the fourth, so entry 128 is
    // 80 80 80 00.
    for (uint32_t i = 0; i < 256; ++i) PutLe(out, i * 0x010101u, 4);
    // Rows from the bottom, each padded with zeros to a multiple of four bytes.
    for (int32_t row = height - 1; row >= 0; --row) {
        const uint8_t* line = pixels + static_cast<size_t>(row) * static_cast<size_t>(width);
        out.insert(out.end(), line, line + width);
        // Adds stride minus width zero bytes, from 0 to 3.
        out.resize(out.size() + (stride - static_cast<uint32_t>(width)), 0);
    }
    return out;
}

std::string FashionLabelName(uint8_t label) {
    static const char* const names[] = {"tshirt", "trouser", "pullover", "dress",   "coat",
                                        "sandal", "shirt",   "sneaker",  "bag",     "ankle_boot"};
    return label < std::size(names) ? names[label] : "label" + std::to_string(label);
}

std::vector<std::string> WriteIdxPictures(std::istream& images, std::istream* labels, const std::string& folder,
                                          size_t count) {
    const IdxPictureHeader header = ReadIdxPictureHeader(images);
    // Count and labels are checked before the folder is created, so a bad request leaves the disk
    // untouched.
    if (count > header.count)
        throw std::runtime_error("pictures: the file holds " + std::to_string(header.count) + " pictures, fewer than " +
                                 std::to_string(count));
    // Without labels, names stays empty and is only indexed under the same labels test.
    const std::vector<uint8_t> names = labels ? ReadIdxLabels(*labels, count) : std::vector<uint8_t>{};

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw std::runtime_error("Cannot create folder " + folder + ": " + error.message());

    // Computed in size_t, so 28 x 28 gives 784 bytes per picture.
    const size_t bytes = size_t{header.rows} * header.columns;
    std::vector<uint8_t> pixels(bytes);
    std::vector<std::string> entries;
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (!images.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(bytes)))
            throw std::runtime_error("pictures: the file ends in picture " + std::to_string(i));
        char number[32];
        // Index 7 gives "00007"; from 100000 the name grows to six digits.
        std::snprintf(number, sizeof number, "%05zu", i);
        const std::string name = std::string(number) + (labels ? "-" + FashionLabelName(names[i]) : "") + ".bmp";
        const std::vector<uint8_t> file =
            GreyBmp(static_cast<int32_t>(header.columns), static_cast<int32_t>(header.rows), pixels.data());
        const std::string path = folder + "/" + name;
        std::ofstream out(path, std::ios::binary);
        // Checking the flush catches a failed write before the name joins the list.
        if (!out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size())) ||
            !out.flush())
            throw std::runtime_error("Cannot create file " + path);
        entries.push_back(name);
    }
    // The list is written only after every picture, so a failure midway leaves some pictures on
    // disk but no list.
    SaveListFile(folder + "/file_list.lst", entries);
    return entries;
}
