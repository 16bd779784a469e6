/*
 * Starts a test program: Google Test takes its options first, then the private runtime folder is
 * made before InitApplication, and the tests run last.
 */
#include "tests/support/gui_main/gui_main.h"

#include "platform/testing.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

namespace zorv::test {
const std::string& TestRuntimeDir() {
    static TempDir dir;
    static const std::string run = MakeRuntimeDir(dir);
    return run;
}
} // namespace zorv::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zorv::test::TestRuntimeDir();
    zorv::testing::InitApplication(argc, argv);
    return RUN_ALL_TESTS();
}
