#include "platform/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // Silent audio: tests never depend on a sound server.
    setenv("ZORV_MPV_AO", "null", 1);
    ::testing::InitGoogleTest(&argc, argv);
    zorv::testing::InitApplication(argc, argv);
    return RUN_ALL_TESTS();
}
