#include "DecodeCancel.h"

#include "Errors.h"

#include <cerrno>
#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

DecodeCancel::DecodeCancel() : event_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (event_ < 0) throw OutOfMemoryError();
}

DecodeCancel::~DecodeCancel() { close(event_); }

void DecodeCancel::Raise() {
    if (raised_.exchange(true, std::memory_order_acq_rel)) return;
    const uint64_t one = 1;
    // The counter cannot overflow from one write; the flag above already says it for anyone
    // who looks before polling.
    while (write(event_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}
