#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>

// A one-line progress bar on a terminal: done / total, rate and time left. Silent when the
// stream is not a terminal.
class ProgressBar {
public:
    explicit ProgressBar(std::FILE* stream);
    // Draws the bar for `what`, counted in `unit` (restarting the clock when `what` changes).
    void Show(const char* what, size_t done, size_t total, const char* unit = "pictures");
    // Ends the line of a drawn bar.
    void Finish();

private:
    std::FILE* stream_;
    bool enabled_;
    bool drawn_ = false;
    const char* what_ = nullptr;
    std::chrono::steady_clock::time_point start_;
};
