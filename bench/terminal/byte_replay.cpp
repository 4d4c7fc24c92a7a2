// The presenter CPU figure's anchor: a replay of the presenter's own bytes with their timing.
// It reads records of (milliseconds from the first, length, bytes) from the file named first,
// writes each to standard output at its time, slept to on the absolute clock, then waits for
// a byte of input. Further arguments are ignored.
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::FILE* f = std::fopen(argv[1], "rb");
    if (f == nullptr) return 2;
    std::vector<char> data;
    for (int c; (c = std::fgetc(f)) != EOF;) data.push_back(static_cast<char>(c));
    std::fclose(f);
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (std::size_t at = 0; at + 8 <= data.size();) {
        uint32_t ms = 0, length = 0;
        __builtin_memcpy(&ms, &data[at], 4);
        __builtin_memcpy(&length, &data[at + 4], 4);
        at += 8;
        if (at + length > data.size()) return 2;
        struct timespec when = start;
        when.tv_sec += ms / 1000;
        when.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000;
        if (when.tv_nsec >= 1'000'000'000) {
            when.tv_nsec -= 1'000'000'000;
            ++when.tv_sec;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) != 0) {
        }
        for (std::size_t done = 0; done < length;) {
            const ssize_t n = write(STDOUT_FILENO, &data[at + done], length - done);
            if (n <= 0) return 1;
            done += static_cast<std::size_t>(n);
        }
        at += length;
    }
    char key;
    return read(STDIN_FILENO, &key, 1) == 1 ? 0 : 1;
}
