// vsf_emblem_icon: writes vsf.exe's icon (emblem_icon.h) to a file.
//
//   vsf_emblem_icon cmake/windows/vsf.ico
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "tools/emblem_icon/emblem_icon.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: vsf_emblem_icon FILE.ico\n", stderr);
        return 2;
    }
    const std::vector<uint8_t> bytes = vsf::icon::emblem_icon();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "vsf_emblem_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
