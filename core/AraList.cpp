#include "AraList.h"

TArrayList::TArrayList() : items_(static_cast<size_t>(kCapacity)) {}

bool TArrayList::Add(const TArray& v) {
    if (v.Empty()) return true;  // nothing to hold, which is not a refusal
    if (count_ == kCapacity) return false;
    items_[static_cast<size_t>(count_)] = v;
    ++count_;
    return true;
}

void TArrayList::Get(int32_t index, TArray& out) const {
    if (index < 0 || index >= count_) return;
    out = items_[static_cast<size_t>(index)];
}

void TArrayList::Clear() {
    for (int32_t i = 0; i < count_; ++i) items_[static_cast<size_t>(i)].Release();
    count_ = 0;
}
