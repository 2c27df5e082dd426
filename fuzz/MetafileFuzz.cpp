#include "MetafileFuzz.h"

#include "Errors.h"
#include "MetafileDecoder.h"
#include "PictureLimits.h"

#include <cstdlib>
#include <cstring>

void FuzzMetafileCheck(const uint8_t* data, size_t size,
                       const std::function<QSize(const QByteArray&)>& check) {
    // A copy of exactly `size` bytes, so that reading one past the end shows under ASan.
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QSize own = check(bytes);
        if (!FitsPictureLimits(own.width(), own.height())) std::abort();
    } catch (const OutOfMemoryError& e) {
        if (std::strcmp(e.what(), "Out of memory") != 0) std::abort();
    } catch (const InvalidGraphicError& e) {
        if (std::strcmp(e.what(), kInvalidMetafileText) != 0) std::abort();
    }
}
