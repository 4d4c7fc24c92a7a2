// On Linux and the other POSIX systems: the user's terminal.
#include "app/platform_console.h"
#include "console/posix/terminal_console.h"

namespace vsf {

ConsoleBackend& open_platform_console() {
    return open_terminal_console();
}

}  // namespace vsf
