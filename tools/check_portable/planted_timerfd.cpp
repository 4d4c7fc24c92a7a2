// A program with one call that macOS and FreeBSD lack, planted for the allow-list check to name.
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

int main() {
    const int fd = timerfd_create(CLOCK_MONOTONIC, 0);
    if (fd >= 0) close(fd);
    return 0;
}
