#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What a reader is handed instead of a file it can read: the things a path can name that are no
// regular file, and a file whose length alone must refuse it.
struct SpecialFile {
    std::string name;  // what the case is called
    std::string path;
};

// Makes, in `folder`, each kind of file that is no regular file, named by its kind followed by
// `extension`: a FIFO nobody writes ("fifo"), a folder ("folder"), and links to the character
// devices /dev/null ("null") and /dev/zero ("zero"). Throws std::runtime_error when one cannot
// be made.
std::vector<SpecialFile> MakeIrregularFiles(const std::string& folder, const std::string& extension);

// Makes `path` a file of `size` bytes of which none is written (a hole: no room on the disk),
// after `start` (written at its beginning). Throws std::runtime_error when it cannot.
void MakeSparseFile(const std::string& path, uint64_t size, const std::vector<uint8_t>& start = {});

// Watches a FIFO while a reader is handed it. A reader that opens it without O_NONBLOCK waits
// for a writer for ever; should that happen, the watch opens it for writing after `seconds` so
// that the test ends (and fails) instead of hanging, and Waited() tells.
class FifoWatch {
public:
    explicit FifoWatch(std::string path, int seconds = 30);
    ~FifoWatch();
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    // Ends the watch; true when a reader was found waiting on the FIFO.
    bool Waited();

private:
    std::string path_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool done_ = false;
    bool waited_ = false;
    std::thread watch_;
};
