// The terminal's terminfo entry, read through the system's terminal database library (ncurses'
// libtinfo): what it declares of the sequences the encoder uses. Built without the library, no
// entry is ever found, and the family is guessed from the environment alone.
#include "console/posix/terminfo_entry.h"

#include <pthread.h>
#include <sys/mman.h>

#if defined(__GLIBC__) && !VSF_POSIX_PORTABLE
#include <malloc.h>
#endif

#include <cstddef>
#include <string>

#if defined(VSF_HAVE_TINFO)
// Last: term.h defines a macro for every capability's long name (columns, lines, ...).
#include <curses.h>
#include <term.h>
#endif

namespace vsf {

#if defined(VSF_HAVE_TINFO)
namespace {

// A string capability that is there and ends as the encoder sends it (ECH with X, CHA with G):
// an entry may give the same capability by another sequence (HPA, CSI n `).
bool string_ends_with(const char* name, char final_byte) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return false;
    std::string s(value);
    // Padding ($<5>) is not part of the sequence.
    if (const std::size_t pad = s.find("$<"); pad != std::string::npos) s.erase(pad);
    return !s.empty() && s.back() == final_byte;
}

bool string_present(const char* name) {
    const char* value = tigetstr(name);
    return value != nullptr && value != reinterpret_cast<char*>(-1);
}

TerminfoEntry read_entry(const char* term, int fd) {
    TerminfoEntry entry;
    int error = 0;
    // With a place for the error, a missing or broken entry is reported there, not printed.
    if (setupterm(term, fd, &error) != OK) return entry;
    entry.found = true;
    entry.bce = tigetflag("bce") > 0;
    entry.am = tigetflag("am") > 0;
    entry.ech = string_ends_with("ech", 'X');
    entry.cha = string_ends_with("hpa", 'G');
    entry.el = string_present("el");
    entry.rmam = string_present("rmam");
    entry.ich = string_ends_with("ich", '@') || string_ends_with("ich1", '@');
    const int colours = tigetnum("colors");
    entry.colours = colours > 0 ? colours : -1;
    // Start-up only: the entry is not needed again.
    del_curterm(cur_term);
    return entry;
}

struct Reading {
    const char* term;
    int fd;
    TerminfoEntry entry;
};

void* read_on_thread(void* reading) {
    auto* r = static_cast<Reading*>(reading);
    r->entry = read_entry(r->term, r->fd);
    return nullptr;
}

}  // namespace

TerminfoEntry read_terminfo_entry(const char* term, int fd) {
    if (term == nullptr || *term == '\0') return {};
    // The library reads an entry into buffers on the stack, more than the presenter's own
    // smallest stack holds (it runs on 64 KB): on a thread of its own with room to spare. With
    // glibc the thread's stack is ours, given back once it is done, and so are the pages the
    // library's buffers took on the heap: one read at start-up leaves no memory behind (some
    // 70 kB else).
    Reading reading{term, fd, {}};
    constexpr std::size_t stack_size = 1024 * 1024;
    pthread_attr_t attributes;
    pthread_t thread;
    bool on_thread = false;
#if defined(__GLIBC__) && !VSF_POSIX_PORTABLE
    // One heap for every thread (the presenter's threads allocate only at start-up), so that the
    // thread's allocations are not kept in an arena of its own that nothing gives back.
    mallopt(M_ARENA_MAX, 1);
    void* stack = mmap(nullptr, stack_size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (stack != MAP_FAILED && pthread_attr_init(&attributes) == 0) {
        on_thread = pthread_attr_setstack(&attributes, stack, stack_size) == 0 &&
                    pthread_create(&thread, &attributes, read_on_thread, &reading) == 0;
        if (on_thread) pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
    }
    if (!on_thread) read_on_thread(&reading);
    if (stack != MAP_FAILED) munmap(stack, stack_size);
    malloc_trim(0);
#else
    // Elsewhere the calls every POSIX system has: the system's own stack of that size.
    if (pthread_attr_init(&attributes) == 0) {
        on_thread = pthread_attr_setstacksize(&attributes, stack_size) == 0 &&
                    pthread_create(&thread, &attributes, read_on_thread, &reading) == 0;
        if (on_thread) pthread_join(thread, nullptr);
        pthread_attr_destroy(&attributes);
    }
    if (!on_thread) read_on_thread(&reading);
#endif
    return reading.entry;
}

#else

TerminfoEntry read_terminfo_entry(const char*, int) {
    return {};
}

#endif

}  // namespace vsf
