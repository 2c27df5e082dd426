#include "ImageVectors.h"

#include "BmpReader.h"
#include "Errors.h"
#include "FileError.h"
#include "Messages.h"
#include "PixelStep.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace {

const char* const kUnsupportedFormats = "pf15bit, pf16bit, pf32bit, pfCustom,pfDevice";

// Writes the picture's bytes into the `length` elements at `out`: element row x width + column
// gets the byte at offset column x step of that row. Positions whose byte lies past the row's
// own bytes (1- and 4-bit pictures), and positions at or beyond `length`, are left alone.
template <class Element>
void FillVector(const TBitmap& bm, int step, Element* out, int64_t length) {
    const int64_t width = bm.Width();
    const size_t rowBytes = bm.RowBytes();
    for (int32_t row = 0; row < bm.Height(); ++row) {
        const int64_t base = row * width;
        if (base >= length) break;
        const uint8_t* bytes = bm.ScanLine(row);
        const int64_t columns = std::min(width, length - base);
        if (step == 1) {
            std::copy_n(bytes, std::min(static_cast<size_t>(columns), rowBytes), out + base);
            continue;
        }
        for (int64_t col = 0; col < columns; ++col) {
            const size_t offset = static_cast<size_t>(col) * static_cast<size_t>(step);
            if (offset >= rowBytes) break;
            out[base + col] = bytes[offset];
        }
    }
}

// What `read` gives of picture `index`; any error it meets comes out as a ListedPictureError
// naming that picture.
template <class Read>
auto ReadPicture(const TStrings& list, size_t index, Read read) {
    try {
        return read(list[index]);
    } catch (const std::exception& e) {
        throw ListedPictureError::About(index, list[index], e);
    }
}

void Report(const ReadProgress& progress, size_t done, size_t total) {
    if (progress && !progress(done, total)) throw BuildCancelledError();
}

bool MorePixelsThan(int32_t height, int32_t width, int32_t N) {
    return static_cast<int64_t>(height) * width > static_cast<int64_t>(N);
}

}  // namespace

void CalcNetParams(const TStrings& list, int32_t& N, int32_t& Q, int32_t& heightBound,
                   int32_t& widthBound, const ReadProgress& progress) {
    int32_t height = 0;
    int32_t width = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        // Every file is checked as a load checks it, but its pixels are not kept: the second
        // pass reads them straight into the store.
        const BmpShape bm =
            ReadPicture(list, i, [](const std::string& path) { return BmpReader::ReadShape(path); });
        if (i == 0) {
            height = bm.height + 1;
            width = bm.width + 1;
        }
        // A bound is raised only by a dimension above it, and then to that dimension plus one.
        if (bm.height > height) height = bm.height + 1;
        if (bm.width > width) width = bm.width + 1;
        Report(progress, i + 1, list.size());
    }
    const int64_t product = static_cast<int64_t>(width) * height;
    if (product > std::numeric_limits<int32_t>::max()) {
        throw PlatformError("Изображения слишком велики: размер вектора " + std::to_string(width) +
                            "x" + std::to_string(height) + " больше " +
                            std::to_string(std::numeric_limits<int32_t>::max()));
    }
    N = static_cast<int32_t>(product);
    Q = 2000;
    heightBound = height;
    widthBound = width;
}

void GetDateFromImages(const TStrings& list, TPrecKelv& Net, int32_t N,
                       const ReadProgress& progress) {
    // The store takes room for the listed pictures and no more.
    Net.ReserveImages(static_cast<int32_t>(std::min<size_t>(list.size(), TArrayList::kCapacity)));
    TBitmap bm;
    for (size_t i = 0; i < list.size(); ++i) {
        ReadPicture(list, i, [&bm](const std::string& path) { bm.LoadFromFile(path); });
        const int step = PixelStep(bm.PixelFormat());
        if (step == 0) {
            ShowMessage(std::string("GetDateFromImages - Используется изображение неописанного формата:") +
                        kUnsupportedFormats);
        }
        if (MorePixelsThan(bm.Height(), bm.Width(), N)) ShowMessage("N< (BM.Height*BM.Width)");
        // The picture's bytes go straight into their place in the store, which starts from
        // zeros like the query: no bytes of another picture are left where this one does not
        // reach.
        const int32_t count = Net.AddImageBytes([&](uint8_t* place) {
            if (step != 0) FillVector(bm, step, place, N);
        });
        if (count - 1 != static_cast<int64_t>(i)) ShowMessage("Net.AddImage(Im)-1<>i");
        Report(progress, i + 1, list.size());
    }
}

void DataFromIm(const TBitmap& BM, int32_t N, TArray& V) {
    const int step = PixelStep(BM.PixelFormat());
    if (step == 0) {
        ShowMessage(std::string("DataFromIm - Используется изображение неописанного формата:") +
                    kUnsupportedFormats);
    }
    V.SetLength(N);
    if (MorePixelsThan(BM.Height(), BM.Width(), N)) ShowMessage("DataFromIm N< (BM.Height*BM.Width)");
    if (step != 0) FillVector(BM, step, V.Data(), V.Length());
}
