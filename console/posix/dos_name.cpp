// The solver's name looked up in the current directory as a DOS name, without allocating: the
// presenter's thread allocates nothing after start-up, and opendir would.
#include "console/posix/dos_name.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace vsf {

namespace {

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Every entry of the open directory fd, handed to match.
void list_entries(int fd, DosNameMatch& match) {
#if defined(__linux__) && !VSF_POSIX_PORTABLE
    alignas(struct dirent64) char buffer[2048];
    for (;;) {
        const ssize_t n = getdents64(fd, buffer, sizeof buffer);
        if (n <= 0) return;  // the end, or a directory that cannot be read: what was seen counts
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            match.see(entry->d_name);
            at += entry->d_reclen;
        }
    }
#else
    // Elsewhere through the C library's directory stream, which allocates its buffer (macOS has
    // no getdents64, nor a public call like it).
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);  // not taken over by a stream that failed
        return;
    }
    while (const struct dirent* entry = readdir(dir)) match.see(entry->d_name);
    closedir(dir);  // closes fd as well
#endif
}

}  // namespace

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    }
    return true;
}

void DosNameMatch::see(std::string_view entry) {
    if (entry == wanted_) {
        exact_ = true;
    } else if (equal_ignoring_ascii_case(entry, wanted_) && ++folded_ == 1) {
        first_length_ = entry.copy(first_.data(), first_.size());
    }
}

std::string_view DosNameMatch::found() const {
    if (exact_) return wanted_;
    if (folded_ == 1) return {first_.data(), first_length_};
    return {};
}

std::size_t find_dos_name(std::string_view name, char* out) {
    if (name.empty() || name.size() > DosNameMatch::capacity) return 0;
    const std::size_t copied = name.copy(out, DosNameMatch::capacity);
    if (name.find('/') != std::string_view::npos) return copied;
    char exact[DosNameMatch::capacity + 1];
    std::memcpy(exact, out, copied);
    exact[copied] = '\0';
    struct stat st;
    if (fstatat(AT_FDCWD, exact, &st, AT_SYMLINK_NOFOLLOW) == 0) return copied;

    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    DosNameMatch match(name);
    list_entries(fd, match);
#if defined(__linux__) && !VSF_POSIX_PORTABLE
    close(fd);
#endif
    const std::string_view found = match.found();
    return found.copy(out, DosNameMatch::capacity);
}

}  // namespace vsf
