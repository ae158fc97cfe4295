// The browser tests' program: the application object is made by the first test that needs it (after the
// display is known), so listing the tests works without a display.

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
