// The main of the test binaries that run presenter code: every test starts with DrawParams and
// MenuState as the program starts with them, whatever the test before it left there.
#include <gtest/gtest.h>

#include "draw/draw_params.h"
#include "menu/menu_state.h"

namespace {

class FreshRecords : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        vsf::draw_params = vsf::DrawParams{};
        vsf::menu_state = vsf::MenuState{};
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshRecords);
    return RUN_ALL_TESTS();
}
