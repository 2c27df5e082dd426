#pragma once

// How a decoding under way on one thread is given up from another: the picture is no longer
// wanted, so its child is killed and nothing of it is used, neither the picture nor an error.

#include <atomic>
#include <exception>

// Raised once, by any thread; every wait of the decoding watches its descriptor, so the
// decoding ends within a moment of it, whatever its child is doing.
class DecodeCancel {
public:
    // OutOfMemoryError when the event descriptor cannot be made.
    DecodeCancel();
    ~DecodeCancel();
    DecodeCancel(const DecodeCancel&) = delete;
    DecodeCancel& operator=(const DecodeCancel&) = delete;

    void Raise();
    bool Raised() const { return raised_.load(std::memory_order_acquire); }
    // Readable once raised; for poll.
    int Fd() const { return event_; }

private:
    std::atomic<bool> raised_{false};
    int event_ = -1;
};

// Ends a decoding that was given up (DecodeCancel): not an error, nothing to show.
class DecodingAbandoned : public std::exception {
public:
    const char* what() const noexcept override { return "decoding abandoned"; }
};

// The descriptor to watch for `cancel`, or -1 for none.
inline int CancelFd(const DecodeCancel* cancel) { return cancel ? cancel->Fd() : -1; }
