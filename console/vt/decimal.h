// A number written in decimal, as every sequence's parameters are: allocation-free and safe in
// a signal handler.
#pragma once

#include <cstddef>

namespace vsf {

// The most digits put_decimal writes (an unsigned of 32 bits).
inline constexpr std::size_t decimal_room = 10;

// Writes v in decimal at out (room for decimal_room characters) and returns how many it wrote.
constexpr std::size_t put_decimal(char* out, unsigned v) {
    char digits[decimal_room];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && count < decimal_room);
    for (std::size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
    return count;
}

}  // namespace vsf
