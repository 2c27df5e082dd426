/*
 * Helpers that put things no reader should take for a regular file on disk: a FIFO, a folder,
 * device links and a sparse file. FifoWatch starts a thread that waits up to `seconds` on a
 * condition variable. If Waited or the destructor sets done_ first, the thread returns. Otherwise
 * it opens the FIFO for writing to free a blocked reader, and records that it did. Waited joins
 * the thread before it reads waited_, so the flag is read after the thread's last write.
 */
#include "SpecialFiles.h"

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::vector<SpecialFile> MakeIrregularFiles(const std::string& folder, const std::string& extension) {
    const std::vector<SpecialFile> files = {{"FIFO without a writer", folder + "/fifo" + extension},
                                            {"folder", folder + "/folder" + extension},
                                            {"link to /dev/null", folder + "/null" + extension},
                                            {"link to /dev/zero", folder + "/zero" + extension}};
    // The first failure stops the chain, and anything made before it stays in the folder.
    if (mkfifo(files[0].path.c_str(), 0600) != 0 || mkdir(files[1].path.c_str(), 0700) != 0 ||
        symlink("/dev/null", files[2].path.c_str()) != 0 || symlink("/dev/zero", files[3].path.c_str()) != 0)
        throw std::runtime_error("cannot make the special files in " + folder);
    return files;
}

void MakeSparseFile(const std::string& path, uint64_t size, const std::vector<uint8_t>& start) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + path);
    // Only `start` is written; ftruncate then sets the length, leaving the rest a hole, or cutting
    // `start` when it is longer than `size`.
    const bool ok = write(fd, start.data(), start.size()) == static_cast<ssize_t>(start.size()) &&
                    ftruncate(fd, static_cast<off_t>(size)) == 0;
    close(fd);
    if (!ok) throw std::runtime_error("cannot size " + path);
}

FifoWatch::FifoWatch(std::string path, int seconds) : path_(std::move(path)) {
    watch_ = std::thread([this, seconds] {
        std::unique_lock<std::mutex> hold(lock_);
        // The predicate makes a spurious wakeup go back to waiting; true means Waited ended the
        // watch before the time ran out.
        if (wake_.wait_for(hold, std::chrono::seconds(seconds), [this] { return done_; })) return;
        // Opening for writing without waiting succeeds only when a reader has it open.
        const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            waited_ = true;
            close(fd);
        }
    });
}

FifoWatch::~FifoWatch() { Waited(); }

// Can be called more than once: later calls skip the join and return the same flag.
bool FifoWatch::Waited() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        // Set under the lock, so the watcher cannot check the predicate, miss the change and then
        // sleep the full time.
        done_ = true;
    }
    wake_.notify_all();
    if (watch_.joinable()) watch_.join();
    return waited_;
}
