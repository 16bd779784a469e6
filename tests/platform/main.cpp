#include "platform/testing.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A runtime folder of its own: windows of other tests (run at the same
    // time, by anyone) are never found.
    static zorv::test::TempDir runtime;
    zorv::test::MakeRuntimeDir(runtime);
    zorv::testing::InitApplication(argc, argv);
    return RUN_ALL_TESTS();
}
