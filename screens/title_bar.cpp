#include "screens/title_bar.h"

#include <string_view>

#include "console/console.h"
#include "draw/draw_params.h"

namespace vsf {
namespace {

constexpr std::string_view group_title =
    " C r o s s r o a d l i n e     B i t f o r g e     H a u l e r s ";
static_assert(group_title.size() == 65);

}  // namespace

void write_title_bar_text() {
    set_foreground(7);
    move_to(8, 5);
    write_line(group_title);
    set_foreground(15);
    move_to(9, 5);
    write_line("C");
    move_to(39, 5);
    write_line("B");
    move_to(59, 5);
    write_line("H");
}

}  // namespace vsf
