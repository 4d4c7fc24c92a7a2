// The Windows console: the model in a screen buffer of its own on the user's console (conhost
// or Windows Terminal), keys from the console's input records, pauses on the performance
// counter.
#pragma once

#include "console/console.h"

namespace vsf {

// Takes over the console the process is attached to. Without one it says so on standard error
// and ends the process with exit code 2.
ConsoleBackend& open_windows_console();

}  // namespace vsf
