#include "AraList.h"

#include "Errors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

namespace {

// Vectors live side by side in blocks that grow with the list, from 64 KiB to 16 MiB, each a
// whole number of vectors when they are of one size, so a store of pictures wastes nearly
// nothing and a search reads long runs of consecutive vectors.
constexpr size_t kFirstBlock = size_t{64} << 10;
constexpr size_t kLargestBlock = size_t{16} << 20;
// Blocks from this size on are mapped on their own and ask for huge pages: the first touch of a
// large store then costs one fault per 2 MiB instead of one per 4 KiB.
constexpr size_t kMappedBlock = size_t{2} << 20;

uint8_t* AllocateBlock(size_t size) {
    void* p = nullptr;
    if (size >= kMappedBlock) {
        p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) p = nullptr;
#if defined(MADV_HUGEPAGE)
        if (p) madvise(p, size, MADV_HUGEPAGE);  // only advice: a refusal changes nothing
#endif
    } else {
        p = std::malloc(size);
    }
    if (!p) throw OutOfMemoryError();
    return static_cast<uint8_t*>(p);
}

void FreeBlock(uint8_t* data, size_t size) {
    if (size >= kMappedBlock) {
        munmap(data, size);
    } else {
        std::free(data);
    }
}

bool FitsBytes(const TArray& v) {
    return std::all_of(v.Data(), v.Data() + v.Length(), [](int32_t x) { return x >= 0 && x <= 255; });
}

}  // namespace

TArrayList::TArrayList() {
    // The slots of a full list, reserved at once so that they never move; untouched ones cost
    // address space only.
    slots_.reserve(static_cast<size_t>(kCapacity));
}

TArrayList::~TArrayList() { Clear(); }

uint8_t* TArrayList::Room(size_t bytes, size_t align) {
    if (!blocks_.empty()) {
        const size_t at = (used_ + align - 1) / align * align;
        if (at <= blocks_.back().size && blocks_.back().size - at >= bytes) {
            used_ = at + bytes;
            return blocks_.back().data + at;
        }
    }
    size_t size = 0;
    const size_t largest = std::max<size_t>(1, kLargestBlock / bytes);
    if (planned_ >= bytes) {
        // Sized for the vectors announced: the last block ends where they end.
        size = static_cast<size_t>(std::min<uint64_t>(planned_ / bytes, largest)) * bytes;
        planned_ -= size;
    } else {
        const size_t target = std::clamp<uint64_t>(blockBytes_, kFirstBlock, kLargestBlock);
        size = std::max<size_t>(1, target / bytes) * bytes;
    }
    // Room for the block's entry first, so that a block once allocated is never lost.
    if (blocks_.size() == blocks_.capacity()) blocks_.reserve(2 * blocks_.size() + 1);
    uint8_t* data = AllocateBlock(size);
    // Fresh mapped pages read as zeros: a vector put there needs no clearing.
    blocks_.push_back({data, size, size >= kMappedBlock});
    blockBytes_ += size;
    used_ = bytes;
    return data;
}

bool TArrayList::Add(const TArray& v) {
    if (v.Empty()) return true;  // nothing to hold, which is not a refusal
    if (Count() == kCapacity) return false;
    const int32_t length = v.Length();
    const size_t n = static_cast<size_t>(length);
    if (FitsBytes(v)) {
        uint8_t* place = Room(n, 1);
        std::transform(v.Data(), v.Data() + n, place, [](int32_t x) { return static_cast<uint8_t>(x); });
        slots_.emplace_back(place, length);
    } else {
        auto* place = reinterpret_cast<int32_t*>(Room(n * sizeof(int32_t), alignof(int32_t)));
        std::copy_n(v.Data(), n, place);
        slots_.emplace_back(place, length);
        ++intVectors_;
    }
    return true;
}

void TArrayList::Reserve(int32_t vectors, int32_t length) {
    planned_ = static_cast<uint64_t>(std::max(vectors, 0)) * static_cast<uint64_t>(std::max(length, 0));
}

bool TArrayList::AddBytes(int32_t length, const std::function<void(uint8_t* place)>& write) {
    if (length <= 0) return true;
    if (Count() == kCapacity) return false;
    uint8_t* place = Room(static_cast<size_t>(length), 1);
    if (!blocks_.back().zeroed) std::memset(place, 0, static_cast<size_t>(length));
    if (write) write(place);
    slots_.emplace_back(place, length);
    return true;
}

void TArrayList::Get(int32_t index, TArray& out) const {
    if (index < 0 || index >= Count()) return;
    const StoredVector& v = At(index);
    TArray copy(v.Length());
    if (v.IsBytes()) {
        std::copy_n(v.Bytes(), static_cast<size_t>(v.Length()), copy.Data());
    } else {
        std::copy_n(v.Ints(), static_cast<size_t>(v.Length()), copy.Data());
    }
    out = std::move(copy);
}

void TArrayList::Clear() {
    slots_.clear();
    for (const Block& b : blocks_) FreeBlock(b.data, b.size);
    blocks_.clear();
    blocks_.shrink_to_fit();
    used_ = 0;
    blockBytes_ = 0;
    planned_ = 0;
    intVectors_ = 0;
}

uint64_t TArrayList::BytesHeld() const {
    return blockBytes_ + slots_.capacity() * sizeof(StoredVector) + blocks_.capacity() * sizeof(Block);
}
