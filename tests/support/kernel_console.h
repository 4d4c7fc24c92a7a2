// The environment that makes vsf in a pseudo-terminal the Linux console: TERM=linux, and the
// kernel's answer to its console ioctl (kernel_console_shim.cpp, preloaded). The sanitizers'
// runtime is told not to insist on coming first, as the shim now does.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace vsf::test {

inline std::vector<std::string> linux_console_environment() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {"TERM=linux", std::string("LD_PRELOAD=") + VSF_KERNEL_CONSOLE_SHIM,
            std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                "verify_asan_link_order=0"};
}

}  // namespace vsf::test
