// Preloaded into a program (LD_PRELOAD), counts its heap allocations: malloc, calloc, realloc
// and aligned_alloc, and the rarer memalign, posix_memalign, valloc, pvalloc and reallocarray
// as "other". Counting after start-up begins at the program's first write to a terminal (write
// is interposed and forwarded as the system call). At exit (exit, _exit or _Exit) one line is
// appended to the file that MALLOC_COUNT_FILE names:
//
//   pid P started S before B after A malloc M calloc C realloc R aligned_alloc L other O
//   main_thread T other_threads U other_threads_late V exe PATH main_thread_sites ADDR(...) ...
//   other_thread_sites ADDR(OBJECT+OFFSET) ...
//
// where S is 1 once the first terminal write was seen, B and A the allocations before and after
// it, M to O the kinds of those after it, T and U by thread, V those of other threads more than
// a second after the first terminal write, and the sites the callers of the
// first eight allocations after it on each side. Forwarding uses glibc's own entry points
// (__libc_malloc ...); the shim itself allocates nothing.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* old, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
}

namespace {

enum Kind { k_malloc, k_calloc, k_realloc, k_aligned, k_other, kinds };

int started = 0;  // the first terminal write was seen
int reported = 0;
long before_start = 0;
long after_start[kinds] = {};
long main_thread = 0;
long other_threads = 0;
long other_threads_late = 0;  // more than a second after the first terminal write
int64_t start_ns = 0;

int64_t now_ns() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}
constexpr int site_capacity = 8;
void* sites[2][site_capacity] = {};  // the main thread's, the other threads'
int site_count[2] = {};

long load(const long& v) {
    return __atomic_load_n(&v, __ATOMIC_RELAXED);
}

__attribute__((noinline)) void count(Kind kind, void* caller) {
    if (!__atomic_load_n(&started, __ATOMIC_ACQUIRE)) {
        __atomic_fetch_add(&before_start, 1, __ATOMIC_RELAXED);
        return;
    }
    __atomic_fetch_add(&after_start[kind], 1, __ATOMIC_RELAXED);
    const bool main = syscall(SYS_gettid) == syscall(SYS_getpid);
    __atomic_fetch_add(main ? &main_thread : &other_threads, 1, __ATOMIC_RELAXED);
    if (!main && now_ns() - __atomic_load_n(&start_ns, __ATOMIC_RELAXED) > 1000000000) {
        __atomic_fetch_add(&other_threads_late, 1, __ATOMIC_RELAXED);
    }
    const int t = main ? 0 : 1;
    const int slot = __atomic_fetch_add(&site_count[t], 1, __ATOMIC_RELAXED);
    if (slot < site_capacity) sites[t][slot] = caller;
}

// Text built in a fixed buffer: no stdio, which may allocate.
struct Line {
    char text[4096];
    size_t length = 0;
    void put(const char* s) {
        while (*s && length < sizeof text - 1) text[length++] = *s++;
    }
    void number(unsigned long v, unsigned base = 10) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[v % base];
            v /= base;
        } while (v != 0 && n < 24);
        while (n > 0 && length < sizeof text - 1) text[length++] = digits[--n];
    }
    void field(const char* name, long v) {
        put(" ");
        put(name);
        put(" ");
        number(static_cast<unsigned long>(v));
    }
};

void report() {
    if (__atomic_exchange_n(&reported, 1, __ATOMIC_ACQ_REL)) return;
    const char* file = getenv("MALLOC_COUNT_FILE");
    if (file == nullptr || *file == '\0') return;
    long after = 0;
    for (const long& k : after_start) after += load(k);
    Line line;
    line.put("pid");
    line.put(" ");
    line.number(static_cast<unsigned long>(syscall(SYS_getpid)));
    line.field("started", __atomic_load_n(&started, __ATOMIC_ACQUIRE));
    line.field("before", load(before_start));
    line.field("after", after);
    line.field("malloc", load(after_start[k_malloc]));
    line.field("calloc", load(after_start[k_calloc]));
    line.field("realloc", load(after_start[k_realloc]));
    line.field("aligned_alloc", load(after_start[k_aligned]));
    line.field("other", load(after_start[k_other]));
    line.field("main_thread", load(main_thread));
    line.field("other_threads", load(other_threads));
    line.field("other_threads_late", load(other_threads_late));
    char exe[512];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = '\0';
    line.put(" exe ");
    line.put(exe);
    // Counting stops here, so that what dladdr might do is not counted.
    __atomic_store_n(&started, 0, __ATOMIC_RELEASE);
    for (int t = 0; t < 2; ++t) {
        line.put(t == 0 ? " main_thread_sites" : " other_thread_sites");
        const int shown = site_count[t] < site_capacity ? site_count[t] : site_capacity;
        for (int i = 0; i < shown; ++i) {
            line.put(" 0x");
            line.number(reinterpret_cast<uintptr_t>(sites[t][i]), 16);
            Dl_info info;
            if (dladdr(sites[t][i], &info) != 0 && info.dli_fname != nullptr) {
                line.put("(");
                line.put(info.dli_fname);
                line.put("+0x");
                line.number(reinterpret_cast<uintptr_t>(sites[t][i]) -
                                reinterpret_cast<uintptr_t>(info.dli_fbase),
                            16);
                line.put(")");
            }
        }
    }
    line.put("\n");
    const int fd = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (fd < 0) return;
    syscall(SYS_write, fd, line.text, line.length);
    syscall(SYS_close, fd);
}

__attribute__((destructor)) void report_at_exit() {
    report();
}

bool is_terminal(int fd) {
    struct termios t;
    return syscall(SYS_ioctl, fd, TCGETS, &t) == 0;
}

}  // namespace

extern "C" {

void* malloc(size_t size) noexcept {
    count(k_malloc, __builtin_return_address(0));
    return __libc_malloc(size);
}

void* calloc(size_t n, size_t size) noexcept {
    count(k_calloc, __builtin_return_address(0));
    return __libc_calloc(n, size);
}

void* realloc(void* old, size_t size) noexcept {
    count(k_realloc, __builtin_return_address(0));
    return __libc_realloc(old, size);
}

void* reallocarray(void* old, size_t n, size_t size) noexcept {
    count(k_other, __builtin_return_address(0));
    size_t total;
    if (__builtin_mul_overflow(n, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(old, total);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    count(k_aligned, __builtin_return_address(0));
    return __libc_memalign(alignment, size);
}

void* memalign(size_t alignment, size_t size) noexcept {
    count(k_other, __builtin_return_address(0));
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    count(k_other, __builtin_return_address(0));
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}

void* valloc(size_t size) noexcept {
    count(k_other, __builtin_return_address(0));
    return __libc_valloc(size);
}

void* pvalloc(size_t size) noexcept {
    count(k_other, __builtin_return_address(0));
    return __libc_pvalloc(size);
}

ssize_t write(int fd, const void* data, size_t length) {
    if (!__atomic_load_n(&started, __ATOMIC_ACQUIRE) &&
        !__atomic_load_n(&reported, __ATOMIC_ACQUIRE) && is_terminal(fd)) {
        __atomic_store_n(&start_ns, now_ns(), __ATOMIC_RELAXED);
        __atomic_store_n(&started, 1, __ATOMIC_RELEASE);
    }
    return syscall(SYS_write, fd, data, length);
}

// Both are declared noreturn by the C library's headers already; an attribute here as well is
// not the first declaration's, which clang rejects.
void _exit(int code) {
    report();
    for (;;) syscall(SYS_exit_group, code);
}

void _Exit(int code) noexcept {
    report();
    for (;;) syscall(SYS_exit_group, code);
}

}  // extern "C"
