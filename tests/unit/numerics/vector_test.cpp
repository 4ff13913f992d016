// Index views and the small utilities beside them.
#include <gtest/gtest.h>

#include "core/log.h"
#include "num_test_util.h"
#include "numerics/vector.h"

// dvector(lo, hi) indexes lo to hi inclusive and starts zeroed; data() begins at lo, so for b =
// dvector(1, 4) element 4 is data()[4 - 1] = data()[3]. Freeing leaves the handle empty.
TEST(RealVec, FirstIndexFixedAtAllocation)
{
    RealVec a = dvector(0, 4), b = dvector(1, 4);
    EXPECT_EQ(a.lo(), 0);
    EXPECT_EQ(a.hi(), 4);
    EXPECT_EQ(b.lo(), 1);
    for (long i = 0; i <= 4; i++) EXPECT_EQ(a[i], 0.0);
    for (long i = 1; i <= 4; i++) EXPECT_EQ(b[i], 0.0);
    b[4] = 2.5;
    EXPECT_EQ(b.data()[3], 2.5);
    free_dvector(b, 1, 4);
    EXPECT_TRUE(b.empty());
}

TEST(IntVec, SpareElementBeforeTheFirst)
{
    // ivector(1, 3) also takes writes at index 0, one below its first index, beside the last index
    // 3.
    IntVec v = ivector(1, 3);
    v[0] = -7;
    v[3] = 9;
    EXPECT_EQ(v[0], -7);
    EXPECT_EQ(v[3], 9);
    EXPECT_EQ(v.hi(), 3);
}

TEST(RealMat, RowsAreVectorsOfTheirOwn)
{
    RealMat m = dmatrix1(3, 2);
    for (long i = 1; i <= 3; i++)
        for (long j = 1; j <= 2; j++) EXPECT_EQ(m[i][j], 0.0);
    // The row is a reference into the matrix, so writing through it changes m, and each row keeps
    // its own column bounds.
    RealVec& row = m[2];
    row[1] = 4.0;
    EXPECT_EQ(m[2][1], 4.0);
    EXPECT_EQ(row.lo(), 1);
    EXPECT_EQ(row.hi(), 2);
    // Column bounds may be negative, here -1 to 1.
    RealMat z = dmatrix(0, 1, -1, 1);
    z[0][-1] = 1.0;
    EXPECT_EQ(z[0][-1], 1.0);
    free_dmatrix(m, 1, 3, 1, 2);
    EXPECT_TRUE(m.empty());
}

TEST(RealMat, FreeingAnEmptyMatrixOnlyWarns)
{
    RealMat none;
    NoLogFile noLog;
    testing::internal::CaptureStdout();
    free_dmatrix(none, 1, 2, 1, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning! Can't free NULL pointer!\n");
}

// fcmp_rel gives 0 within the tolerance and else the sign of the first minus the second; 2 against
// 1 stores 0.5, the difference over the larger value, while near zero the stored 1e-9 stays
// absolute. A null result pointer is allowed.
TEST(SmallUtilities, FcmpRel)
{
    double r = -1.0;
    EXPECT_EQ(fcmp_rel(&r, 1.0, 1.0 + 1e-9, 1e-8), 0);
    EXPECT_NEAR(r, 1e-9, 1e-15);
    EXPECT_EQ(fcmp_rel(&r, 0.0, 1e-9, 1e-8), 0);
    EXPECT_DOUBLE_EQ(r, 1e-9);
    EXPECT_EQ(fcmp_rel(&r, 2.0, 1.0, 0.1), 1);
    EXPECT_EQ(r, 0.5);
    EXPECT_EQ(fcmp_rel(&r, 1.0, 2.0, 0.1), -1);
    EXPECT_EQ(fcmp_rel(nullptr, 3.0, 3.0, 0.0), 0);
}

TEST(SmallUtilities, ElemSymbol)
{
    char out[4];
    struct {
        int c1, c2;
        std::size_t size;
        const char* want;
    } cases[] = {{'C', 'l', 3, "Cl"}, {'C', 'l', 2, "C"}, {'C', '1', 3, "C"}, {'C', ' ', 3, "C"},
                 {'1', 'l', 3, ""},  {0xC3, 'l', 3, ""}, {'C', 'l', 1, ""}};
    // Only a letter may come first, and only a lowercase letter second; a buffer of 2 keeps one
    // letter, a buffer of 1 none.
    for (const auto& c : cases) EXPECT_STREQ(elem_symbol(c.c1, c.c2, out, c.size), c.want);
    EXPECT_EQ(elem_symbol('C', 'l', nullptr, 3), nullptr);
}

TEST(SmallUtilities, PathBasenameBlankAndNorm)
{
    // Both slash and backslash end a directory; is_blank counts only the six C whitespace
    // characters, not byte 0xA0.
    EXPECT_STREQ(path_basename("dir/sub\\img.tif"), "img.tif");
    EXPECT_STREQ(path_basename("img.tif"), "img.tif");
    EXPECT_STREQ(path_basename("dir/"), "");
    EXPECT_EQ(path_basename(nullptr), nullptr);
    EXPECT_EQ(is_blank(""), 1);
    EXPECT_EQ(is_blank(" \t\r\n\v\f"), 1);
    EXPECT_EQ(is_blank("  x"), 0);
    EXPECT_EQ(is_blank("\xa0"), 0);
    double v[] = {3.0, 4.0};
    EXPECT_EQ(vnorm(v, 2), 5.0);
    EXPECT_EQ(vnorm(v, 0), 0.0);
}

// Rows are handed out one by one, each small enough for the system to grant; a
// matrix larger than the machine's memory must end with the matrix's own message
// before the first row, not by the system's killing the process once they are filled.
TEST(RealMat, LargerThanTheMachinesMemoryEndsWithTheMatrixMessage)
{
    // The message counts 2^24 - 1 = 16777215 columns after index 1; the parentheses are escaped
    // because EXPECT_EXIT matches a regular expression.
    EXPECT_EXIT(dmatrix(1, 1L << 24, 1, 1L << 24), testing::ExitedWithCode(1),
                "Matrix> Memory allocation failure. \\(16777215 col, totalcol=16777215\\)");
}
