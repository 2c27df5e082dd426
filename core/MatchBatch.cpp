// Counting the equal positions of many queries in one pass over the store.
#include "MatchCount.h"

#include "Parallel.h"

#include <algorithm>

namespace {

// Queries compared with a row in one go, and the room their bytes may take at a time: a tile of
// queries stays in the first-level cache while the rows of a block go past it.
constexpr size_t kTileQueries = 32;
constexpr size_t kTileBytes = size_t{32} << 10;
// Stored bytes of a block: they stay in the second-level cache while every tile of queries goes
// past them, so each row comes from memory once for the whole batch.
constexpr size_t kBlockBytes = size_t{384} << 10;
// A store is cut into at least this many blocks, so that the cores finish together.
constexpr int32_t kLeastBlocks = 16;

// Every query of the batch in byte form, side by side, each `length` bytes long.
struct ByteBatch {
    std::vector<uint8_t> bytes;
    // Made only when some query needs it, of the same shape: 0xFF where a query's byte stands for
    // its value, 0 where no stored byte can equal it (a value outside 0..255, or a position past
    // the query's end). A query with no such position has 0xFF throughout.
    std::vector<uint8_t> masks;
    // Whether query i has a position masked out.
    std::vector<char> masked;
};

ByteBatch MakeByteBatch(const std::vector<TArray>& queries, size_t length) {
    ByteBatch b;
    b.bytes.resize(queries.size() * length);
    b.masked.resize(queries.size());
    bool anyMasked = false;
    for (size_t i = 0; i < queries.size(); ++i) {
        const ByteQuery q = MakeByteQuery(queries[i], static_cast<int32_t>(length));
        std::copy(q.bytes.begin(), q.bytes.end(), b.bytes.begin() + static_cast<std::ptrdiff_t>(i * length));
        b.masked[i] = !q.mask.empty() || q.readable < length;
        anyMasked |= b.masked[i] != 0;
    }
    if (!anyMasked) return b;
    b.masks.assign(queries.size() * length, 0xFF);
    for (size_t i = 0; i < queries.size(); ++i) {
        if (!b.masked[i]) continue;
        const ByteQuery q = MakeByteQuery(queries[i], static_cast<int32_t>(length));
        const auto mask = b.masks.begin() + static_cast<std::ptrdiff_t>(i * length);
        if (!q.mask.empty()) std::copy(q.mask.begin(), q.mask.end(), mask);
        std::fill(mask + static_cast<std::ptrdiff_t>(q.readable), mask + static_cast<std::ptrdiff_t>(length), 0);
    }
    return b;
}

}  // namespace

std::vector<std::vector<int32_t>> CountMatchesBatch(const TArrayList& list, const std::vector<TArray>& queries,
                                                    int32_t n, const MatchKernels& kernels) {
    const int32_t count = list.Count();
    const size_t batch = queries.size();
    std::vector<std::vector<int32_t>> matches(batch, std::vector<int32_t>(static_cast<size_t>(count)));
    if (count == 0 || batch == 0 || n <= 0) return matches;
    const size_t length = static_cast<size_t>(n);

    // The byte forms are made only when some stored vector is of bytes.
    bool anyBytes = list.AllBytes();
    for (int32_t k = 0; k < count && !anyBytes; ++k) anyBytes = list.At(k).IsBytes();
    const ByteBatch b = anyBytes ? MakeByteBatch(queries, length) : ByteBatch{};
    // Int vectors are compared with the queries as they are, up to each query's end.
    std::vector<size_t> readable(batch);
    for (size_t i = 0; i < batch; ++i) readable[i] = std::min(length, static_cast<size_t>(queries[i].Length()));

    const size_t tile = std::min(batch, kTileQueries);
    const size_t bytesPerPosition = b.masks.empty() ? 1 : 2;
    // Positions of a row compared with a tile in one go: whole multiples of 64 bytes, so that
    // only a row's last piece ends off a vector's width.
    const size_t piece = std::min(length, std::max<size_t>(64, kTileBytes / (tile * bytesPerPosition) / 64 * 64));
    const int32_t rows = static_cast<int32_t>(std::clamp<size_t>(
        kBlockBytes / length, 1, static_cast<size_t>((count + kLeastBlocks - 1) / kLeastBlocks)));
    const int32_t blocks = (count + rows - 1) / rows;
    const int64_t costPerBlock = int64_t{rows} * static_cast<int64_t>(length) * static_cast<int64_t>(batch);

    // Each count lands in a slot of its own and is an integer: neither the split over threads
    // nor the order of the pieces can change it.
    ParallelFor(blocks, costPerBlock, [&](int32_t firstBlock, int32_t endBlock) {
        std::vector<int32_t> sums(static_cast<size_t>(rows) * tile);
        std::vector<const uint8_t*> bytes(tile), masks(tile);
        for (int32_t block = firstBlock; block < endBlock; ++block) {
            const int32_t first = block * rows;
            const int32_t end = std::min(count, first + rows);
            for (size_t t = 0; t < batch; t += tile) {
                const size_t size = std::min(tile, batch - t);
                const bool masked = !b.masks.empty() && std::any_of(b.masked.begin() + static_cast<std::ptrdiff_t>(t),
                                                                    b.masked.begin() + static_cast<std::ptrdiff_t>(t + size),
                                                                    [](char m) { return m != 0; });
                std::fill(sums.begin(), sums.end(), 0);
                for (size_t c = 0; c < length; c += piece) {
                    const size_t width = std::min(piece, length - c);
                    for (size_t i = 0; i < size && anyBytes; ++i) {
                        bytes[i] = b.bytes.data() + (t + i) * length + c;
                        if (masked) masks[i] = b.masks.data() + (t + i) * length + c;
                    }
                    for (int32_t k = first; k < end; ++k) {
                        const StoredVector& v = list.At(k);
                        const size_t rowLength = std::min(length, static_cast<size_t>(v.Length()));
                        if (c >= rowLength) continue;
                        const size_t w = std::min(width, rowLength - c);
                        int32_t* out = sums.data() + static_cast<size_t>(k - first) * size;
                        if (v.IsBytes()) {
                            kernels.countBytesMany(v.Bytes() + c, bytes.data(), masked ? masks.data() : nullptr, size, w, out);
                            continue;
                        }
                        for (size_t i = 0; i < size; ++i) {
                            const size_t r = readable[t + i];
                            if (c < r) out[i] += kernels.countInts(v.Ints() + c, queries[t + i].Data() + c, std::min(w, r - c));
                        }
                    }
                }
                for (int32_t k = first; k < end; ++k) {
                    const int32_t* out = sums.data() + static_cast<size_t>(k - first) * size;
                    for (size_t i = 0; i < size; ++i) matches[t + i][static_cast<size_t>(k)] = out[i];
                }
            }
        }
    });
    return matches;
}
