// The picture list file: how text is cut into entries, what is written, and that a save
// replaces an old file only when the new one is complete.

#include "Errors.h"
#include "ListFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::string>;
using namespace std::string_literals;

// Binary mode keeps CR LF as two bytes, so saved text compares exactly.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates any existing file and ignores write errors.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every file of the folder but `keep`: a save must leave no temporary behind.
std::vector<std::string> OtherFiles(const TempDir& dir, const std::string& keep) {
    std::vector<std::string> names;
    // Compares file names only, so the checks do not depend on the folder's path.
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        if (entry.path().filename() != keep) names.push_back(entry.path().filename().string());
    return names;
}

// LF, CR and CR LF each end one line. In "a\n\rb" the LF ends "a", the CR ends an empty line, and
// "b" is a last line with no end: {"a", "", "b"}. A line end at the very end adds no empty entry.
TEST(ListFile, CutsTextIntoEntries) {
    struct Case {
        const char* name;
        std::string text;
        Entries entries;
    };
    // The `s` suffix keeps the bytes after a NUL in the std::string; a plain literal would stop at
    // the NUL and hide what follows it.
    const Case cases[] = {
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR", "a\rb\r", {"a", "b"}},
        {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
        {"CR CR is two line ends", "a\r\rb", {"a", "", "b"}},
        {"last line without a line end", "a\r\nb", {"a", "b"}},
        {"two CR LF at the end", "a\r\n\r\n", {"a", ""}},
        {"empty lines before the last line end", "\r\n\r\nc\r\n", {"", "", "c"}},
        {"only a line end", "\r\n", {""}},
        {"empty", "", {}},
        {"NUL ends the text", "a\r\nb\0c\r\nd"s, {"a", "b"}},
        {"NUL first", "\0a\r\n"s, {}},
        {"bytes are neither trimmed nor converted", " a\t \r\n\xC0\xFF\xCF\xF0\r\n", {" a\t ", "\xC0\xFF\xCF\xF0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseListText(c.text), c.entries);
    }
}

TEST(ListFile, WritesCrLfAfterEveryEntry) {
    // Every entry, the last too, gets CR LF, so parsing the result gives the list back; an empty
    // list writes nothing at all.
    EXPECT_EQ(FormatListText({"a", "", "b"}), "a\r\n\r\nb\r\n");
    EXPECT_EQ(FormatListText({}), "");
}

TEST(ListFile, SaveAndLoadRoundTripByteForByte) {
    TempDir dir;
    const std::string path = dir.File("list.lst");
    // An empty list, a single empty entry ("\r\n", which parses back to {""}), a trailing empty
    // entry and bytes outside ASCII. No entry holds CR, LF or NUL, which would be cut on loading.
    const Entries lists[] = {
        {},
        {""},
        {"C:\\pics\\one.bmp", "", "  spaced  ", "\xCF\xF0\xE8\xEC\xE5\xF0.bmp", "\xC0\xFF\x01", ""},
    };
    for (const Entries& entries : lists) {
        // Each save reuses the same path, so the second and third replace an existing file.
        SaveListFile(path, entries);
        EXPECT_EQ(ReadAll(path), FormatListText(entries));
        EXPECT_EQ(LoadListFile(path), entries);
    }
    EXPECT_TRUE(OtherFiles(dir, "list.lst").empty());
}

TEST(ListFile, LoadNamesTheFileItCannotOpen) {
    TempDir dir;
    // A missing file and a folder both cannot be opened as a list, and both must name the path.
    for (const std::string& path : {dir.File("missing.lst"), dir.Path().string()}) {
        try {
            LoadListFile(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const FileOpenError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file " + path);
        }
    }
}

TEST(ListFile, LoadRefusesFilesAbove64MiB) {
    TempDir dir;
    const std::string path = dir.File("big.lst");
    // 64 << 20 is 67108864 bytes; the list loads at exactly this size and is refused one byte over
    // it.
    const uintmax_t limit = uintmax_t{64} << 20;
    // Sparse files of NUL bytes: the size decides, and a NUL first gives an empty list.
    WriteAll(path, "");
    fs::resize_file(path, limit);
    EXPECT_EQ(LoadListFile(path), Entries{});
    fs::resize_file(path, limit + 1);
    try {
        LoadListFile(path);
        ADD_FAILURE() << "no error";
    } catch (const PlatformError& e) {
        EXPECT_EQ(std::string(e.what()), "List file is too large: " + path);
    }
}

TEST(ListFile, LoadRefusesLinesLongerThan4096BytesNamingTheFirst) {
    TempDir dir;
    const std::string path = dir.File("list.lst");
    const std::string most(4096, 'x');
    const std::string over(4097, 'y');
    struct Case {
        const char* name;
        std::string text;
        int line;  // the line named, 0 when the list loads
    };
    const Case cases[] = {
        {"4096 bytes on every line", most + "\r\n" + most, 0},
        {"first line, no line end", over, 1},
        {"after CR LF", "a\r\n" + over + "\r\n", 2},
        {"empty lines count, LF CR ends two", "a\n\rb\r" + over, 4},
        {"the first of two", "a\n" + over + "\n" + over, 2},
        {"after a NUL nothing is text", "a\r\n" + "\0"s + over, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(path, c.text);
        if (c.line == 0) {
            // Compared with ParseListText, so a file within the limits loads as its text parses.
            EXPECT_EQ(LoadListFile(path), ParseListText(c.text));
            continue;
        }
        try {
            LoadListFile(path);
            ADD_FAILURE() << "no error";
        } catch (const PlatformError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "List file line " + std::to_string(c.line) + " is longer than 4096 bytes: " + path);
        }
    }
}

TEST(ListFile, SaveReplacesAnExistingFileAndKeepsItsPermissions) {
    TempDir dir;
    const std::string path = dir.File("list.lst");
    WriteAll(path, "old one\r\nold two\r\nold three\r\n");
    // 0640 is set before the save, so a kept mode must come from the old file.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    SaveListFile(path, {"new"});
    EXPECT_EQ(ReadAll(path), "new\r\n");
    // Masked with perms::all so only the permission bits are compared.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(ListFile, FailedSaveNamesTheFileAndLeavesTheOldOneWhole) {
    TempDir dir;
    const std::string old = "old one\r\nold two\r\n";

    auto expectCreateError = [](const std::string& path, const Entries& entries) {
        try {
            SaveListFile(path, entries);
            ADD_FAILURE() << "no error for " << path;
        } catch (const FileCreateError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file " + path);
        }
    };

    // A missing folder.
    expectCreateError(dir.File("missing/list.lst"), {"a"});
    // A failed save makes no folders on the way to the file.
    EXPECT_FALSE(fs::exists(dir.File("missing")));

    // A folder in the target's place: the rename cannot happen.
    fs::create_directory(dir.File("folder.lst"));
    expectCreateError(dir.File("folder.lst"), {"a"});
    EXPECT_TRUE(fs::is_directory(dir.File("folder.lst")));
    // The failed rename must not leave its temporary file beside the folder.
    EXPECT_EQ(OtherFiles(dir, "folder.lst"), std::vector<std::string>{});

    // A write that fails part way: the file size limit stops it after 8 bytes.
    const std::string path = dir.File("list.lst");
    WriteAll(path, old);
    // Each entry is 34 bytes plus CR LF, 36 bytes, so 720 bytes in all, far past the 8-byte limit.
    const Entries longList(20, "a picture path that is long enough");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
    // program.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit drops, so setrlimit can raise it back to `saved`.
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        SaveListFile(path, longList);
    } catch (const FileCreateError&) {
        threw = true;
    }
    // Limit and handler are restored before any check, so later output and tests are not held to 8
    // bytes.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(ReadAll(path), old);
    fs::remove(dir.File("folder.lst"));
    // The folder is removed first, so only a temporary left by the failed write could show up
    // here.
    EXPECT_EQ(OtherFiles(dir, "list.lst"), std::vector<std::string>{});
}

TEST(ListFile, EntriesOfASavedListNameTheirFilesFromItsFolder) {
    // here/ is the current folder, lists/ the folder the list is saved in; link/ is another
    // name of lists/, and lists/alias.bmp a link to here/a.bmp.
    TempDir dir;
    // Expected paths are built from the canonical folder, so they hold no link that a resolved
    // path would differ by.
    const fs::path top = fs::canonical(dir.Path());
    fs::create_directories(top / "here");
    fs::create_directories(top / "lists/pics");
    fs::create_directory_symlink(top / "lists", top / "link");
    fs::create_symlink(top / "here/a.bmp", top / "lists/alias.bmp");
    const std::string here = (top / "here").string(), lists = (top / "lists").string(),
                      link = (top / "link").string();

    struct Case {
        const char* name;
        std::string entry;
        std::string listFolder;
        std::string written;
    };
    // Relative entries are resolved from `here`, so "../lists/b.bmp" names lists/b.bmp and is
    // written as "b.bmp". A link inside the folder keeps its own name and is not followed. Outside
    // the folder, a relative entry becomes absolute, while an absolute one stays as written, "./"
    // and all.
    const Case cases[] = {
        {"beside the list, from its own folder", "../lists/b.bmp", lists, "b.bmp"},
        {"below the list's folder", "../lists/pics/c.bmp", lists, "pics/c.bmp"},
        {"a folder that does not exist yet", "../lists/new/d.bmp", lists, "new/d.bmp"},
        {"absolute, inside the list's folder", lists + "/pics/e.bmp", lists, "pics/e.bmp"},
        {"through another name of the list's folder", "../link/f.bmp", lists, "f.bmp"},
        {"list saved through that other name", lists + "/g.bmp", link, "g.bmp"},
        {"a link keeps its own name", "../lists/alias.bmp", lists, "alias.bmp"},
        {"outside the list's folder: absolute", "a.bmp", lists, here + "/a.bmp"},
        {"climbing out: absolute", "../lists/../here/a.bmp", lists, here + "/a.bmp"},
        {"the list's own folder is no picture inside it", "../lists", lists, lists},
        {"absolute outside stays as written", "/nowhere/./h.bmp", lists, "/nowhere/./h.bmp"},
        {"saved into the current folder", "i.bmp", here, "i.bmp"},
        {"bytes kept", "\xCF\xF0\xE8 \xFF.bmp", here, "\xCF\xF0\xE8 \xFF.bmp"},
        {"empty names nothing", "", lists, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EntryForListIn(c.entry, here, c.listFolder), c.written);
    }
}

}  // namespace
