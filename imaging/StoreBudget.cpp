/*
 * Decides before a build whether its store can be had: first a cap on the picture count, then the
 * bytes of the store and of a search against the memory the system reports as available, a figure
 * tests can replace through a shared override.
 */
#include "StoreBudget.h"

#include "AraList.h"
#include "Errors.h"
#include "PrecKelvf.h"

#include <fstream>
#include <string>

namespace {

// A function-local static, made on first use; it holds nothing until a test sets it.
std::optional<uint64_t>& Override() {
    static std::optional<uint64_t> bytes;
    return bytes;
}

// Rounds up to whole mebibytes: 1 byte gives 1, and 2^20 + 1 bytes give 2.
std::string Megabytes(uint64_t bytes) { return std::to_string((bytes + (1u << 20) - 1) >> 20); }

}  // namespace

std::optional<uint64_t> AvailableMemory() {
    if (Override()) return Override();
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    uint64_t kilobytes = 0;
    std::string unit;
    // Reads key, figure, unit triples until MemAvailable, whose figure is in kilobytes; an
    // unopenable file or no such key gives nothing.
    while (meminfo >> key >> kilobytes >> unit) {
        if (key == "MemAvailable:") return kilobytes * 1024;
    }
    return std::nullopt;
}

void SetAvailableMemoryForTesting(std::optional<uint64_t> bytes) { Override() = bytes; }

void CheckPictureCount(size_t pictures) {
    if (pictures > static_cast<size_t>(TArrayList::kCapacity)) {
        throw PlatformError("Слишком много изображений: " + std::to_string(pictures) +
                            ", сеть вмещает не более " + std::to_string(TArrayList::kCapacity));
    }
}

void CheckStoreFits(int32_t N, size_t pictures) {
    CheckPictureCount(pictures);
    // The store and a search of it: a build that fits can also be searched.
    const uint64_t needed = TPrecKelv::StoreBytes(N, pictures) + TPrecKelv::SearchBytes(N, pictures);
    const std::optional<uint64_t> available = AvailableMemory();
    // When the memory cannot be told, the build goes on.
    if (available && needed > *available) {
        throw OutOfMemoryError("Недостаточно памяти для сети: " + std::to_string(pictures) +
                               " изображений по " + std::to_string(N) + " элементов требуют около " +
                               Megabytes(needed) + " МБ, доступно " + Megabytes(*available) + " МБ");
    }
}
