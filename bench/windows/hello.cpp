// The smallest console program, for the start-up figure under Wine: what vsf.exe's start costs
// above Wine's own.
#include <cstdio>

int main() {
    std::puts("hello");
    return 0;
}
