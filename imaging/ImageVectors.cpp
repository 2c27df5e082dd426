#include "ImageVectors.h"

#include "Errors.h"
#include "Messages.h"
#include "PixelStep.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace {

const char* const kUnsupportedFormats = "pf15bit, pf16bit, pf32bit, pfCustom,pfDevice";

// Writes the picture's bytes into V: element row x width + column gets the byte at offset
// column x step of that row. Positions whose byte lies past the row's own bytes (1- and
// 4-bit pictures), and positions at or beyond V's length, are left alone.
void FillVector(const TBitmap& bm, int step, TArray& V) {
    const int64_t length = V.Length();
    const int64_t width = bm.Width();
    const size_t rowBytes = bm.RowBytes();
    int32_t* out = V.Data();
    for (int32_t row = 0; row < bm.Height(); ++row) {
        const int64_t base = row * width;
        if (base >= length) break;
        const uint8_t* bytes = bm.ScanLine(row);
        const int64_t columns = std::min(width, length - base);
        for (int64_t col = 0; col < columns; ++col) {
            const size_t offset = static_cast<size_t>(col) * static_cast<size_t>(step);
            if (offset >= rowBytes) break;
            out[base + col] = bytes[offset];
        }
    }
}

void Report(const ReadProgress& progress, size_t done, size_t total) {
    if (progress && !progress(done, total)) throw BuildCancelledError();
}

bool MorePixelsThan(const TBitmap& bm, int32_t N) {
    return static_cast<int64_t>(bm.Height()) * bm.Width() > static_cast<int64_t>(N);
}

}  // namespace

void CalcNetParams(const TStrings& list, int32_t& N, int32_t& Q, int32_t& heightBound,
                   int32_t& widthBound, const ReadProgress& progress) {
    TBitmap bm;
    int32_t height = 0;
    int32_t width = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        bm.LoadFromFile(list[i]);
        if (i == 0) {
            height = bm.Height() + 1;
            width = bm.Width() + 1;
        }
        // A bound is raised only by a dimension above it, and then to that dimension plus one.
        if (bm.Height() > height) height = bm.Height() + 1;
        if (bm.Width() > width) width = bm.Width() + 1;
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
    TBitmap bm;
    for (size_t i = 0; i < list.size(); ++i) {
        bm.LoadFromFile(list[i]);
        const int step = PixelStep(bm.PixelFormat());
        if (step == 0) {
            ShowMessage(std::string("GetDateFromImages - Используется изображение неописанного формата:") +
                        kUnsupportedFormats);
        }
        // Every stored picture starts from zeros, like the query: no bytes of the previous
        // picture are left in the positions this one does not cover. The store takes the
        // vector over without copying it.
        TArray Im(N);
        if (MorePixelsThan(bm, N)) ShowMessage("N< (BM.Height*BM.Width)");
        if (step != 0) FillVector(bm, step, Im);
        if (Net.AddImage(std::move(Im)) - 1 != static_cast<int64_t>(i)) ShowMessage("Net.AddImage(Im)-1<>i");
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
    if (MorePixelsThan(BM, N)) ShowMessage("DataFromIm N< (BM.Height*BM.Width)");
    if (step != 0) FillVector(BM, step, V);
}
