// The one main of every widget test: the application object exists before the first test, so a
// test never builds widgets without it, whichever test runs first or alone.
#include <gtest/gtest.h>

#include "UiTestSupport.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    DorvexMobile::test::App();
    return RUN_ALL_TESTS();
}
