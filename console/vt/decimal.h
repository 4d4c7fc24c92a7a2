// A number written in decimal, as every sequence's parameters are: allocation-free and safe in
// a signal handler.
#pragma once

#include <cstddef>

namespace vsf {

// The most digits put_decimal writes (an unsigned of 32 bits).
inline constexpr std::size_t decimal_room = 10;

// Writes v in decimal at out (room for decimal_room characters) and returns how many it wrote.
constexpr std::size_t put_decimal(char* out, unsigned v) {
    std::size_t count = 1;
    for (unsigned rest = v / 10; rest != 0; rest /= 10) ++count;
    for (std::size_t i = count; i-- > 0; v /= 10) out[i] = static_cast<char>('0' + v % 10);
    return count;
}

}  // namespace vsf
