// The terminal's terminfo entry as far as the screen encoder uses it (see TerminfoEntry).
#pragma once

#include "console/vt/terminal_family.h"

namespace vsf {

// The entry of term (TERM as the environment has it) in the system's terminal database; fd is
// the terminal. Not found when term is empty, has no entry or the build has no terminfo library.
TerminfoEntry read_terminfo_entry(const char* term, int fd);

}  // namespace vsf
