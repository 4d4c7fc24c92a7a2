// A header that uses std::string_view with only <string> included: the check names it too.
#pragma once
#include <string>

inline bool is_short(std::string_view text) {
    return text.size() < 8;
}
