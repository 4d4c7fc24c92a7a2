// The title bar of the about screen and the release information screen: the letter-spaced group
// name on row 5 inside a frame over rows 4 to 6, with white initials.
#pragma once

namespace vsf {

// The group name in light grey at (8, 5), then its initials again in white at columns 9, 39
// and 59; the frame around it is the screen's own step.
void write_title_bar_text();

}  // namespace vsf
