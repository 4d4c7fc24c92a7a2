// On Windows: the console the program was started in (conhost or Windows Terminal).
#include "app/platform_console.h"
#include "console/windows/windows_console.h"

namespace vsf {

ConsoleBackend& open_platform_console() {
    return open_windows_console();
}

}  // namespace vsf
