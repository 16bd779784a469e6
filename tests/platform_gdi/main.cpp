// The drawing and common-dialog tests run in one application object, on
// Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "platform/testing.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    zorv::testing::InitApplication(argc, argv);
    return RUN_ALL_TESTS();
}
