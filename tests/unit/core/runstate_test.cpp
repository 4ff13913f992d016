// The run's state: names of files derived from the input name.
#include <gtest/gtest.h>

#include "core/runstate.h"

TEST(Startup, StripExtKeepsDotsOfDirectories)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"run.inp", "run"},          {"dir/run.inp", "dir/run"}, {"dir.old/run", "dir.old/run"},
                 {"a.b.c", "a.b"},            {"noext", "noext"},         {".hidden", ""}};
    for (const auto& c : cases) EXPECT_EQ(StripExt(c.in, '.', '/'), c.out) << c.in;
    EXPECT_EQ(StripExt("dir.old/run", '.', 0), "dir");
    EXPECT_EQ(StripExt(nullptr, '.', '/'), "");
}
