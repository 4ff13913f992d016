// Test entry: the floating-point traps are on for every test, as in a run, and the
// machine constants are measured first.
#include <gtest/gtest.h>

#include "core/fpenv.h"
#include "core/settings.h"
#include "numerics/machar.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FpTrapsOn();
    MathInfoInit();
    SettingsStartup();
    return RUN_ALL_TESTS();
}
