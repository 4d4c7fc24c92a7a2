// vsf.exe's icon: the committed file is what the emblem draws, and it shows the emblem.
#include "tools/emblem_icon/emblem_icon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace vsf::icon {
namespace {

uint32_t read32(const std::vector<uint8_t>& b, std::size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(EmblemIcon, TheCommittedIconIsTheEmblemDrawnNow) {
    std::ifstream in(VSF_ICON_FILE, std::ios::binary);
    const std::vector<uint8_t> committed((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(committed == emblem_icon())
        << "cmake/windows/vsf.ico is stale: cmake --build build-tests --target icon";
}

TEST(EmblemIcon, TheLargestImageShowsLightGreyLettersOnBlack) {
    const std::vector<uint8_t> ico = emblem_icon();
    const std::size_t count = ico[4];
    ASSERT_EQ(count, std::size(icon_sizes));
    const std::size_t entry = 6 + 16 * (count - 1);
    ASSERT_EQ(ico[entry], 64);
    const std::size_t pixels = read32(ico, entry + 12) + 40;
    auto pixel = [&](int x, int y) {  // 0x00RRGGBB, y from the top
        const std::size_t at = pixels + static_cast<std::size_t>(((63 - y) * 64 + x) * 4);
        return static_cast<uint32_t>(ico[at] | ico[at + 1] << 8 | ico[at + 2] << 16);
    };
    EXPECT_EQ(pixel(0, 0), 0x000000u);
    EXPECT_EQ(pixel(63, 63), 0x000000u);
    // The emblem's band, rows 22 to 41: letter bodies in light grey, white lit edges.
    int light_grey = 0, white = 0;
    for (int y = 22; y < 42; ++y) {
        for (int x = 0; x < 64; ++x) {
            light_grey += pixel(x, y) == 0xAAAAAA;
            white += pixel(x, y) == 0xFFFFFF;
        }
    }
    EXPECT_GT(light_grey, 200);
    EXPECT_GT(white, 20);
}

}  // namespace
}  // namespace vsf::icon
