// A DOS file name has no case, and a release unpacked where names have one may hold its
// program in any case (walkthru.com). The entry of the current directory that such a bare name
// finds: the exact name first; otherwise the one entry equal to it ignoring ASCII case. Two or
// more of those and no exact one find nothing, as no entry would: which was meant cannot be
// told. No search path, ever.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vsf {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// The rule over a directory's entries, seen one by one in any order.
class DosNameMatch {
  public:
    static constexpr std::size_t capacity = 255;  // a file name's longest

    explicit DosNameMatch(std::string_view wanted) : wanted_(wanted) {}
    void see(std::string_view entry);
    // The entry to use, or empty for none.
    std::string_view found() const;

  private:
    std::string_view wanted_;
    bool exact_ = false;
    int folded_ = 0;  // entries equal to it ignoring case, other than the exact name
    std::array<char, capacity> first_{};
    std::size_t first_length_ = 0;
};

// The entry of the current directory that name finds, copied into out (room for
// DosNameMatch::capacity bytes), and its length; 0 for none. The exact name is looked up
// first on its own, so that a directory that may not be listed still finds it; a name with a
// directory in it is taken as it is.
std::size_t find_dos_name(std::string_view name, char* out);

}  // namespace vsf
