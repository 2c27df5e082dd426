#pragma once

#include "AraList.h"
#include "TArray.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

// A fresh vector holding `values`.
inline TArray Vec(std::initializer_list<int32_t> values) {
    TArray v(static_cast<int32_t>(values.size()));
    int32_t i = 0;
    for (int32_t x : values) v[i++] = x;
    return v;
}

// The elements of `v`, for comparing with EXPECT_EQ.
inline std::vector<int32_t> Values(const TArray& v) {
    return std::vector<int32_t>(v.Data(), v.Data() + v.Length());
}

// The elements of a stored vector, whatever its form.
inline std::vector<int32_t> Values(const StoredVector& v) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < v.Length(); ++i) out.push_back(v[i]);
    return out;
}
