// The runtime folder is made before the socket server starts, so that no
// window search meets a person's running programs.
#include "platform/testing.h"
#include "tests/player_panel/fixture.h"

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
