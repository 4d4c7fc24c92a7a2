// The real console: the model on the user's terminal, keyboard and speaker.
#pragma once

#include "console/console.h"

namespace vsf {

// Takes over the terminal on standard input and output. When either is not a terminal it says
// so on standard error and ends the process with a non-zero exit code.
ConsoleBackend& open_terminal_console();

}  // namespace vsf
