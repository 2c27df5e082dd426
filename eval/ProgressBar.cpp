/*
 * Draws a one-line terminal progress bar that redraws in place after a carriage return. Show keeps
 * the label pointer and start time between calls, and Finish ends the line. Labels are compared by
 * pointer, so callers must keep each label's storage alive while it may be shown.
 */
#include "ProgressBar.h"

#include <unistd.h>

ProgressBar::ProgressBar(std::FILE* stream) : stream_(stream), enabled_(isatty(fileno(stream)) != 0) {}

void ProgressBar::Show(const char* what, size_t done, size_t total, const char* unit) {
    if (!enabled_ || total == 0) return;
    const auto now = std::chrono::steady_clock::now();
    // A new label pointer, even with the same text, ends the old line and restarts the clock.
    if (what != what_) {
        Finish();
        what_ = what;
        start_ = now;
    }
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    constexpr int kWidth = 30;
    // For example, 15 done of 60 fills 30 * 15 / 60 = 7 cells.
    const int filled = static_cast<int>(kWidth * done / total);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stream_, "\r%-9s [%s] %zu/%zu %s  %.1f/s", what, bar, done, total, unit, rate);
    if (rate > 0 && done < total) {
        // For example, 120 left at 2 per second gives 60 seconds, shown as "1:00 left".
        const auto left = static_cast<long>(static_cast<double>(total - done) / rate);
        std::fprintf(stream_, "  %ld:%02ld left ", left / 60, left % 60);
    } else {
        // The blanks cover any time-left text from the previous draw.
        std::fprintf(stream_, "            ");
    }
    std::fflush(stream_);
    drawn_ = true;
}

void ProgressBar::Finish() {
    if (drawn_) std::fputc('\n', stream_);
    drawn_ = false;
    what_ = nullptr;
}
