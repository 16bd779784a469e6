#include "platform/testing.h"
#include "tests/support/support.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // Silent audio, and a runtime folder of our own, so that FindWindowA
    // never meets another process's windows.
    setenv("ZORV_MPV_AO", "null", 1);
    zorv::test::TempDir runtime;
    zorv::test::MakeRuntimeDir(runtime);
    // Picture indexes are cached in a folder of the run's own.
    zorv::test::TempDir cache;
    setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    zorv::testing::InitApplication(argc, argv);
    return RUN_ALL_TESTS();
}
