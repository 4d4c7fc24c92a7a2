// The launch of the release's solver program.
#include <array>
#include <cstddef>
#include <string_view>

#include "app/presenter.h"
#include "console/console.h"

namespace vsf {
namespace {

// A text of at most 255 characters with its length kept beside it.
struct ShortString {
    std::array<char, 255> chars{};
    std::size_t length = 0;

    void assign(std::string_view text) {
        length = text.substr(0, chars.size()).copy(chars.data(), chars.size());
    }
    std::string_view view() const { return {chars.data(), length}; }
};

// A bare file name: the program is looked for in the current directory only.
constexpr std::string_view solver_program = "WALKTHRU.COM";
static_assert(solver_program.size() == 12);

ShortString solver_path;
ShortString solver_parameters;

}  // namespace

void launch_solver() {
    // The solver starts on a blank yellow-on-black screen with the cursor at (1, 1).
    set_foreground(14);
    set_background(0);
    clear_screen();
    solver_path.assign(solver_program);
    solver_parameters.assign("");
    swap_vectors();
    run_program(solver_path.view(), solver_parameters.view());
    swap_vectors();
    // Neither whether the program started nor its exit code is looked at.
}

}  // namespace vsf
