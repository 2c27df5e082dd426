/*
 * Reads answers back out of a filled TDecision. It finds the nearest picture, looks up an opened
 * bin, and ranks pictures by their match counts.
 */
#include "Decision.h"

#include <algorithm>
#include <numeric>

int32_t TDecision::Nearest() const {
    if (matches.empty()) return -1;
    // max_element keeps the first of equal maxima, so the lowest index wins a tie.
    return static_cast<int32_t>(std::max_element(matches.begin(), matches.end()) - matches.begin());
}

const TDecision::OpenBin* TDecision::Position::Opened(int32_t digit) const {
    for (const OpenBin& bin : open)
        if (bin.digit == digit) return &bin;
    return nullptr;
}

std::vector<int32_t> TDecision::MostAlike(size_t count) const {
    std::vector<int32_t> order(matches.size());
    std::iota(order.begin(), order.end(), 0);
    count = std::min(count, order.size());
    // Ties on the count fall back to the index. This gives a strict total order, so partial_sort
    // returns the same order every time.
    auto before = [this](int32_t a, int32_t b) {
        const int32_t ma = matches[static_cast<size_t>(a)];
        const int32_t mb = matches[static_cast<size_t>(b)];
        return ma != mb ? ma > mb : a < b;
    };
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), order.end(), before);
    order.resize(count);
    return order;
}
