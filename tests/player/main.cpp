/*
 * Runs every linked GoogleTest test after application setup.
 */
#include "platform/testing.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest has already taken its own flags out of argv.
    zorv::testing::InitApplication(argc, argv);
    return RUN_ALL_TESTS();
}
