// The keyboard queue every live backend keeps: typeahead order across wrap-around, a full queue
// dropping the newest key, a dropped queue, and a Ctrl-Break that no read or drop clears.
#include "console/input_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vsf {
namespace {

KeyEvent key(int n) {
    return KeyEvent{static_cast<uint8_t>(n % 256), static_cast<uint8_t>(n / 256)};
}

TEST(InputQueue, KeysComeOutInTheOrderTheyCameAcrossTheRingsEnd) {
    InputQueue q;
    // Offsets the ring's head so that the next run wraps around its end.
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(q.push(key(i)));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(q.take(), key(i));
    for (int i = 0; i < 600; ++i) ASSERT_TRUE(q.push(key(i + 7)));
    for (int i = 0; i < 600; ++i) ASSERT_EQ(q.take(), key(i + 7)) << "key " << i;
    EXPECT_FALSE(q.has_key());
    EXPECT_EQ(q.take(), KeyEvent{}) << "an empty queue reads as no key";
}

TEST(InputQueue, AFullQueueDropsTheNewestKeyAndKeepsTheOldest) {
    InputQueue q;
    for (std::size_t i = 0; i < InputQueue::capacity; ++i)
        ASSERT_TRUE(q.push(key(static_cast<int>(i))));
    EXPECT_FALSE(q.push(KeyEvent{'x', 0x2D}));
    for (std::size_t i = 0; i < InputQueue::capacity; ++i)
        ASSERT_EQ(q.take(), key(static_cast<int>(i)));
    EXPECT_FALSE(q.has_key());
}

TEST(InputQueue, DroppingForgetsTheKeysButNotABreak) {
    InputQueue q;
    q.push(KeyEvent{0, 0x48});
    q.raise_break();
    q.push(KeyEvent{'\r', 0x1C});
    q.drop_keys();
    EXPECT_FALSE(q.has_key());
    EXPECT_TRUE(q.break_raised());
    q.push(KeyEvent{27, 0x01});
    EXPECT_EQ(q.take(), (KeyEvent{27, 0x01})) << "keys typed after a drop are kept";
    EXPECT_TRUE(q.break_raised()) << "a break stays raised after reads";
}

}  // namespace
}  // namespace vsf
