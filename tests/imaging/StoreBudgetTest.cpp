#include "StoreBudget.h"

#include "Errors.h"
#include "PrecKelvf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Restores the system's figure however the test ends.
struct AvailableBytes {
    explicit AvailableBytes(std::optional<uint64_t> bytes) { SetAvailableMemoryForTesting(bytes); }
    ~AvailableBytes() { SetAvailableMemoryForTesting(std::nullopt); }
};

// What a build of `pictures` pictures of n elements needs: the store and a search of it.
uint64_t Needed(int32_t n, uint64_t pictures) {
    return TPrecKelv::StoreBytes(n, pictures) + TPrecKelv::SearchBytes(n, pictures);
}

TEST(StoreBudget, CountsTheStoreAndTheSearch) {
    // A byte an element and a little per picture, and the search's own memory on top: at
    // least the query (4 bytes an element) and a score per picture, less than the 18 bytes
    // an element a search once took.
    EXPECT_GE(TPrecKelv::StoreBytes(10201, 1000), 1000u * 10201);
    EXPECT_LE(TPrecKelv::StoreBytes(10201, 100000), 100000u * (10201 + 64) + (uint64_t{40} << 20));
    EXPECT_GE(TPrecKelv::SearchBytes(20000000, 2), 4u * 20000000);
    EXPECT_LT(TPrecKelv::SearchBytes(20000000, 2), 18u * 20000000);
    EXPECT_GE(TPrecKelv::SearchBytes(1, 100000), 100000u * 16);
}

TEST(StoreBudget, RefusesWhatWouldNotFit) {
    {
        AvailableBytes limit(Needed(10201, 100));
        EXPECT_NO_THROW(CheckStoreFits(10201, 100));
        try {
            CheckStoreFits(10201, 101);
            FAIL() << "no error";
        } catch (const OutOfMemoryError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Недостаточно памяти для сети: 101 изображений по 10201 элементов", 0), 0u)
                << e.what();
        }
    }
    {
        // Room for the store alone is not enough: the first search would fail.
        AvailableBytes limit(TPrecKelv::StoreBytes(20000000, 2));
        EXPECT_THROW(CheckStoreFits(20000000, 2), OutOfMemoryError);
    }
    {
        // A machine that cannot tell its free memory is not refused on a guess.
        AvailableBytes limit(std::nullopt);
        EXPECT_NO_THROW(CheckStoreFits(10201, 5));
    }
}

TEST(StoreBudget, RefusesMorePicturesThanTheStoreHolds) {
    AvailableBytes plenty(uint64_t{1} << 50);
    EXPECT_NO_THROW(CheckStoreFits(1, 100001));
    try {
        CheckStoreFits(1, 100002);
        FAIL() << "no error";
    } catch (const PlatformError& e) {
        EXPECT_EQ(std::string(e.what()), "Слишком много изображений: 100002, сеть вмещает не более 100001");
    }
}

TEST(StoreBudget, ReadsTheSystemsFigure) {
    const std::optional<uint64_t> bytes = AvailableMemory();
    ASSERT_TRUE(bytes.has_value());  // Linux tells it in /proc/meminfo
    EXPECT_GT(*bytes, 0u);
}

}  // namespace
