// Preloaded into vsf by the tests of the Linux console, which run in a pseudo-terminal: the
// keyboard type's ioctl answers as the console's driver does, so that TERM=linux there is the
// console by the kernel's word. Every other request goes to the C library.
#include <dlfcn.h>
#include <linux/kd.h>
#include <sys/ioctl.h>

#include <cstdarg>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (request == KDGKBTYPE) {
        *static_cast<char*>(argument) = KB_101;
        return 0;
    }
    using Real = int (*)(int, unsigned long, ...);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ioctl"));
    return real(fd, request, argument);
}
