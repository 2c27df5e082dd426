#pragma once

#include "Errors.h"

#include <cstddef>
#include <exception>
#include <optional>

// Which listed picture a build was reading when `error` stopped it, told from the last count
// its progress reported (`reported` of 2 x `count`: BuildNet reports each picture after it is
// read, first for the bounds, then for the store). Nothing when the error is not about a
// picture: a cancel, a store that would not fit, or the store's own memory.
inline std::optional<size_t> FailedPicture(size_t reported, size_t count, const std::exception& error) {
    if (count == 0 || reported >= 2 * count) return std::nullopt;
    if (dynamic_cast<const BuildCancelledError*>(&error)) return std::nullopt;
    // The first pass only reads pictures. Between the passes the bounds and the store are
    // checked, and in the second pass the store allocates too; there only the errors a file
    // gives are the picture's.
    const bool readingOnly = reported < count;
    const bool fileError = dynamic_cast<const FileOpenError*>(&error) != nullptr ||
                           dynamic_cast<const InvalidBitmapError*>(&error) != nullptr;
    if (readingOnly || fileError) return reported % count;
    return std::nullopt;
}
