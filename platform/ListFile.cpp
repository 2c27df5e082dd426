#include "ListFile.h"

#include "Errors.h"
#include "InputFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A list file is a list of paths: anything larger than this is not one, and reading it whole
// would only eat memory.
constexpr size_t kMaxListFileBytes = size_t{64} << 20;

// Calls `line` with each line of `text` as ParseListText cuts it, in order.
template <class Line>
void ForEachLine(std::string_view text, Line line) {
    // Everything from the first NUL on is not text.
    text = text.substr(0, text.find('\0'));
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        line(text.substr(pos, end - pos));
        pos = end;
        // One CR, then one LF: CR LF, CR and LF each end one line; LF CR ends two.
        if (pos < text.size() && text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') ++pos;
    }
}

// An open file descriptor that is closed when it goes out of scope, unless handed over.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now and tells whether everything written reached the file.
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Writes all of `bytes`, going on after interruptions; false on any failure.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Creates a new, empty file beside `path` with a name no other file has; its permissions are
// those a new file gets. Returns -1 when the folder does not let us.
int CreateTemporaryBeside(const std::string& path, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

std::vector<std::string> ParseListText(std::string_view text) {
    std::vector<std::string> entries;
    ForEachLine(text, [&entries](std::string_view line) { entries.emplace_back(line); });
    return entries;
}

std::string FormatListText(const std::vector<std::string>& entries) {
    size_t total = 0;
    for (const std::string& entry : entries) total += entry.size() + 2;
    std::string text;
    text.reserve(total);
    for (const std::string& entry : entries) {
        text += entry;
        text += "\r\n";
    }
    return text;
}

std::vector<std::string> LoadListFile(const std::string& path) {
    InputFile file(path);
    if (file.Size() > kMaxListFileBytes) throw PlatformError("List file is too large: " + path);
    std::vector<uint8_t> bytes;
    file.ReadInto(bytes, kMaxListFileBytes);
    // It may have grown since it was opened.
    if (!file.AtEnd()) throw PlatformError("List file is too large: " + path);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Looked at before any entry is made: an overlong line costs no copy.
    size_t number = 0;
    ForEachLine(text, [&](std::string_view line) {
        ++number;
        if (line.size() > kMaxListEntryBytes)
            throw PlatformError("List file line " + std::to_string(number) + " is longer than " +
                                std::to_string(kMaxListEntryBytes) + " bytes: " + path);
    });
    return ParseListText(text);
}

void SaveListFile(const std::string& path, const std::vector<std::string>& entries) {
    const std::string text = FormatListText(entries);

    // An existing file that could not be rewritten in place is not replaced behind its back.
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && (S_ISDIR(existing.st_mode) || ::access(path.c_str(), W_OK) != 0))
        throw FileCreateError(path);

    // Write a complete copy beside the target, then put it in the target's place in one step:
    // the old file stays whole until the new one is.
    std::string tempPath;
    Descriptor temp(CreateTemporaryBeside(path, tempPath));
    if (temp.Get() < 0) throw FileCreateError(path);
    bool ok = WriteAll(temp.Get(), text);
    if (ok && exists) ok = ::fchmod(temp.Get(), existing.st_mode & 07777) == 0;
    if (ok) ok = ::fsync(temp.Get()) == 0;
    ok = temp.Close() && ok;
    if (ok) ok = std::rename(tempPath.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(tempPath.c_str());
        throw FileCreateError(path);
    }
}

namespace {

// `path` with the folders that exist resolved (symbolic links, "." and ".."); `path` itself
// when the file system cannot tell.
std::filesystem::path Resolved(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved;
}

// Whether `path` lies in `folder` or below it (both resolved).
bool Inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        // A trailing separator gives an empty last part, which every path below has room for.
        if (f->empty() && std::next(f) == folder.end()) break;
        if (p == path.end() || *p != *f) return false;
    }
    return p != path.end();
}

}  // namespace

std::string EntryForListIn(const std::string& entry, const std::filesystem::path& currentFolder,
                           const std::filesystem::path& listFolder) {
    if (entry.empty()) return entry;
    const std::filesystem::path given(entry);
    const std::filesystem::path absolute = given.is_absolute() ? given : currentFolder / given;
    // The folders are resolved, the file's name is kept: a link stays the name it was listed by.
    const std::filesystem::path name = absolute.filename();
    const std::filesystem::path file = name.empty() || name == "." || name == ".."
                                           ? Resolved(absolute)
                                           : Resolved(absolute.parent_path()) / name;
    const std::filesystem::path folder = Resolved(listFolder);
    if (Inside(file, folder)) return file.lexically_relative(folder).string();
    return given.is_absolute() ? entry : file.string();
}
