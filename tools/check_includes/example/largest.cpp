// Uses std::int64_t and std::max through <vector> alone, as GCC 12's headers allowed and GCC 14's
// do not. Indexing the vector and the braced list are not reported: nothing here spells out their
// allocator or initializer_list.
#include <vector>

#include "sizes.h"

std::int64_t largest(const std::vector<std::int64_t>& values) {
    std::int64_t most = values[0];
    for (std::int64_t value : values) most = std::max(most, value);
    for (int step : {1, 2}) most += step;
    return is_short("seven") ? most : 0;
}
