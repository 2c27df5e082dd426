#pragma once

#include <cstdint>

// 32-bit two's complement arithmetic that wraps around silently, done in uint32_t so that no
// signed overflow (undefined in C++) can happen.
namespace wrap32 {

inline int32_t Add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t Sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t Mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t Neg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
// |a|, where |INT32_MIN| wraps to INT32_MIN.
inline int32_t Abs(int32_t a) { return a < 0 ? Neg(a) : a; }
// a div b truncated toward zero; INT32_MIN div -1 wraps to INT32_MIN instead of trapping.
// b must not be 0.
inline int32_t Div(int32_t a, int32_t b) { return b == -1 ? Neg(a) : a / b; }

}  // namespace wrap32
