#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// Pictures kept in the idx format of machine-learning data sets, written as BMP files a list
// can hold. An idx file is a big-endian header (two zero bytes, the element type 0x08 for
// unsigned bytes, the number of dimensions, then each dimension as 32 bits) and the elements.

// The shape of a file of grey pictures: `count` pictures of `rows` x `columns` bytes, top row
// first.
struct IdxPictureHeader {
    uint32_t count = 0;
    uint32_t rows = 0;
    uint32_t columns = 0;
};

// Reads the header of a file of pictures (three dimensions). Throws std::runtime_error saying
// what is wrong with it.
IdxPictureHeader ReadIdxPictureHeader(std::istream& in);

// Reads the header of a file of labels (one dimension) and its first `count` labels.
std::vector<uint8_t> ReadIdxLabels(std::istream& in, size_t count);

// The bytes of an uncompressed 8-bit BMP file of a grey picture whose palette holds the 256
// grey levels in order (entry i is grey i), so each byte paints its own grey; `pixels` holds
// the rows from the top, `width` bytes each.
std::vector<uint8_t> GreyBmp(int32_t width, int32_t height, const uint8_t* pixels);

// The name of label `label` of Fashion-MNIST, fit for a file name ("label12" past the ten).
std::string FashionLabelName(uint8_t label);

// Writes the first `count` pictures of `images` into `folder` (made when missing) as
// NNNNN-LABEL.bmp (NNNNN.bmp without labels), counted from 0, and their list, file_list.lst,
// in the order of the file. Returns the list's entries. Throws std::runtime_error when a file is
// not what it should be or cannot be written.
std::vector<std::string> WriteIdxPictures(std::istream& images, std::istream* labels, const std::string& folder,
                                          size_t count);
