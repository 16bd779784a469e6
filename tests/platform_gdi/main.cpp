// The drawing and common-dialog tests run in one application object, on
// Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise, with a
// runtime folder of their own for the socket server.
#include "platform/testing.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zorv::test::TempDir runtime;
    zorv::test::MakeRuntimeDir(runtime);
    zorv::testing::InitApplication(argc, argv);
    return RUN_ALL_TESTS();
}
