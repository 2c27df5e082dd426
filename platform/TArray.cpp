/*
 * SetLength is copy-on-write. A handle whose vector has other holders gets a new zero-filled
 * vector with the kept prefix copied in; a sole holder resizes in place. A length of 0 or less
 * drops the storage. Allocation failure becomes OutOfMemoryError.
 */
#include "TArray.h"

#include "Errors.h"

#include <algorithm>
#include <new>

TArray::TArray(int32_t length) { SetLength(length); }

void TArray::SetLength(int32_t length) {
    if (length <= 0) {
        data_.reset();
        return;
    }
    const auto n = static_cast<size_t>(length);
    try {
        if (!data_) {
            data_ = std::make_shared<std::vector<int32_t>>(n, 0);
        } else if (data_.use_count() > 1) {
            auto copy = std::make_shared<std::vector<int32_t>>(n, 0);
            const size_t keep = std::min(n, data_->size());
            std::copy_n(data_->begin(), keep, copy->begin());
            data_ = std::move(copy);
        } else {
            data_->resize(n, 0);
        }
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
}
