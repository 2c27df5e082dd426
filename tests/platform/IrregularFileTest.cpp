// The platform's readers (list files, BMP files, the shape of a BMP file) handed what a path can
// name besides a readable regular file: a FIFO nobody writes, a device, a folder, a link to
// /dev/zero; and files that their length alone must refuse. Each ends at once with the reader's
// usual error, without reading the file.

#include "BmpReader.h"
#include "BmpWriter.h"
#include "Errors.h"
#include "ListFile.h"
#include "SpecialFiles.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;

struct Reader {
    const char* name;
    std::function<void(const std::string& path)> read;
};

const Reader kReaders[] = {
    {"list file", [](const std::string& path) { LoadListFile(path); }},
    {"BMP file", [](const std::string& path) { TBitmap().LoadFromFile(path); }},
    {"BMP shape", [](const std::string& path) { BmpReader::ReadShape(path); }},
};

std::string ErrorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const PlatformError& e) {
        return e.what();
    }
    return "no error";
}

// The bytes this thread has read from files (and from /proc) so far; nothing where the system
// does not count them.
std::optional<uint64_t> BytesRead() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return std::nullopt;
}

// Runs `work` and checks that it reads next to nothing (less than the measure itself may read,
// far less than any file below), where the system counts what a thread reads.
void ExpectReadsNothingMuch(const std::function<void()>& work) {
    const std::optional<uint64_t> before = BytesRead();
    work();
    const std::optional<uint64_t> after = BytesRead();
    if (!before || !after) {
        std::printf("note: /proc/thread-self/io counts no reads here; what is read is not checked\n");
        return;
    }
    EXPECT_LT(*after - *before, 8192u);
}

std::vector<uint8_t> SmallBmp() { return MakeGrey8({{1, 2, 3}, {4, 5, 6}}); }

TEST(IrregularFiles, EveryReaderRefusesWhatIsNoRegularFile) {
    TempDir dir;
    std::vector<SpecialFile> files = MakeIrregularFiles(dir.Path().string(), ".bmp");
    files.push_back({"character device", "/dev/null"});
    for (const SpecialFile& file : files) {
        for (const Reader& reader : kReaders) {
            SCOPED_TRACE(std::string(reader.name) + ", " + file.name);
            std::optional<FifoWatch> watch;
            if (file.name.find("FIFO") != std::string::npos) watch.emplace(file.path);
            EXPECT_EQ(ErrorOf([&] { reader.read(file.path); }), "Cannot open file " + file.path);
            if (watch) {
                EXPECT_FALSE(watch->Waited()) << "the reader waited for a writer";
            }
        }
    }
}

TEST(IrregularFiles, FilesAboveTheCapAreRefusedFromTheirLengthUnread) {
    TempDir dir;
    // 1 GiB of nothing: no list file and no BMP file (no "BM").
    const std::string empty = dir.File("empty.bmp");
    MakeSparseFile(empty, kGiB);
    // A good picture that the length puts above the largest BMP file.
    const std::string padded = dir.File("padded.bmp");
    MakeSparseFile(padded, BmpReader::kMaxFileBytes + 1, SmallBmp());

    struct Case {
        const Reader& reader;
        std::string path;
        std::string error;
    };
    const Case cases[] = {
        {kReaders[0], empty, "List file is too large: " + empty},
        {kReaders[1], empty, "Bitmap image is not valid"},
        {kReaders[2], empty, "Bitmap image is not valid"},
        {kReaders[1], padded, "Bitmap image is not valid"},
        {kReaders[2], padded, "Bitmap image is not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reader.name) + ", " + c.path);
        std::string error;
        ExpectReadsNothingMuch([&] { error = ErrorOf([&] { c.reader.read(c.path); }); });
        EXPECT_EQ(error, c.error);
    }
}

TEST(IrregularFiles, PlainBmpRowsAreReadAndNothingAfterThem) {
    // At the largest length allowed, all but its first bytes a hole: only the headers and rows
    // are read.
    TempDir dir;
    const std::string path = dir.File("padded.bmp");
    MakeSparseFile(path, BmpReader::kMaxFileBytes, SmallBmp());
    TBitmap bitmap;
    ExpectReadsNothingMuch([&] { bitmap.LoadFromFile(path); });
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(bitmap.ScanLine(1)[2], 6);
    BmpShape shape;
    ExpectReadsNothingMuch([&] { shape = BmpReader::ReadShape(path); });
    EXPECT_EQ(shape.width, 3);
    EXPECT_EQ(shape.format, TPixelFormat::pf8bit);
}

}  // namespace
