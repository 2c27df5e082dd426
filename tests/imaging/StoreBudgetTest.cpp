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

TEST(StoreBudget, RefusesWhatWouldNotFit) {
    const uint64_t perPicture = TPrecKelv::BytesPerPicture(10201);
    EXPECT_GE(perPicture, 10201u * 5);
    {
        AvailableBytes limit(perPicture * 100);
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
