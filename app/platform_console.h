// The console of the platform the program was built for: the one place that names a backend.
// Each platform's build compiles one definition (app/CMakeLists.txt chooses it).
#pragma once

#include "console/console.h"

namespace vsf {

// Opens the user's console, or ends the program as the platform's backend says it must.
ConsoleBackend& open_platform_console();

}  // namespace vsf
