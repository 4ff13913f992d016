// PRINT SECTOR and PRINT REGSEC: the model blocks, the table of the reduced points
// (values worked out by hand) and its fingerprints (sha1sum of the rounded values);
// PRINT RESPFUNC of a table and of a series.
#include <gtest/gtest.h>

#include <string>

#include "../inputfile.h"
#include "intensity/respfunc.h"
#include "intensity/sector.h"
#include "report/printjob.h"

namespace {
// The rule is a space, 72 dashes and a line end; both sector reports put it under their title and
// around the table of points.
const std::string SecreportRule = " " + std::string(72, '-') + "\n";

// Each test starts from FreshRun. Both global sector records are passed to SecFree afterwards,
// because the tests read points into them and change their models.
class SectorReport : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override
    {
        SecFree(GedSector);
        SecFree(GedRegSector);
    }
};
} // namespace

TEST_F(SectorReport, ModelBlocks)
{
    // There is no molecule and no argument, so the report shows the default sector record: A = 2
    // pi = 6.283185, rmax = 100 and n = 3.
    PrintJob(PrintSectorCode, nullptr, 0, nullptr);
    EXPECT_EQ(TakeLog(), " Sector function:\n" + SecreportRule +
                             " Model: F=A*(r/rmax)^n\n A=6.283185\n rmax=100.000000\n n=3.000000\n");
    // With the constant model only A is printed, so rmax and n drop out of the block.
    GedRegSector.model = SecModelConst;
    GedRegSector.A = 1.25;
    PrintJob(PrintRegSecCode, nullptr, 0, nullptr);
    EXPECT_EQ(TakeLog(), " Sector regularization function:\n" + SecreportRule + " Model: F=A\n A=1.250000\n");
    // A = 1.25 stays from the constant case, and the sine model brings back the default rmax and
    // n.
    GedRegSector.model = SecModelSinpn;
    PrintJob(PrintRegSecCode, nullptr, 0, nullptr);
    EXPECT_EQ(TakeLog(), " Sector regularization function:\n" + SecreportRule +
                             " Model: F=A*sin(r/rmax)^n\n A=1.250000\n rmax=100.000000\n n=3.000000\n");
    // Model 0 matches none of the known models, so the report ends the process with code 1 instead
    // of printing a block.
    GedSector.model = 0;
    EXPECT_EXIT(PrintJob(PrintSectorCode, nullptr, 0, nullptr), testing::ExitedWithCode(1),
                "Unknown sector model\\.");
}

TEST_F(SectorReport, TableAndFingerprints)
{
    // r = 50 and 60 with reduced values 1.5 and 2.0, standard deviations 0.1 and 1.
    // The model there is 2 pi 0.125 = 0.785398 and 2 pi 0.216 = 1.357168.
    UseInput("STOP\n<S>\n50.0 1.5 0.1\n60.0 2.0\n</S>\n");
    // The second point has no standard deviation on its line; it is printed as 1.000000e+00.
    ASSERT_EQ(ReadSec("<S>", "</S>", GedSector, 2), 0);
    TakeLog();
    // Setting PrintEDIntHash adds the two sha1 lines after the closing rule of the table.
    Cfg.PrintEDIntHash = 1;
    PrintJob(PrintSectorCode, nullptr, 0, nullptr);
    // Total is the reduced value times the model, and its St.dev is the given one times the model:
    // 1.5 * 0.785398 = 1.178097 and 0.1 * 0.785398 = 0.07853982; 2.0 * 1.357168 = 2.714336.
    EXPECT_EQ(TakeLog(), " Sector function:\n" + SecreportRule +
                             " Model: F=A*(r/rmax)^n\n A=6.283185\n rmax=100.000000\n n=3.000000\n"
                             " Numeric representation:\n" +
                             SecreportRule +
                             "      R, mm    |   Reduced   |    St.dev    |    Total     |   St.dev    \n" +
                             SecreportRule +
                             "  50.000000     1.500000e+00   1.000000e-01   1.178097e+00   7.853982e-02\n"
                             "  60.000000     2.000000e+00   1.000000e+00   2.714336e+00   1.357168e+00\n" +
                             SecreportRule +
                             " SecR:sha1=1f9da6834d80d1a7b22db930d62fd1cf922f7593\n"
                             " SecReduced:sha1=be313618ee86750e43e3beef7733078e948ce3f3\n");
    // The regularisation record has no points of its own.
    PrintJob(PrintRegSecCode, nullptr, 0, nullptr);
    // Only the model block is written for the regularisation record, so no numeric table or
    // fingerprints appear.
    EXPECT_EQ(TakeLog().find("Numeric"), std::string::npos);
}

namespace {
// The response function is freed and its kind reset to RespNone before the sector records are
// freed. A test that initialised it would otherwise leave it set for the next one.
class RespReport : public SectorReport {
protected:
    void TearDown() override
    {
        RespFree();
        GedRespFunc.kind = RespNone;
        SectorReport::TearDown();
    }
};
} // namespace

TEST_F(RespReport, NotInitialized)
{
    PrintJob(PrintRespFuncCode, nullptr, 0, nullptr);
    EXPECT_EQ(TakeLog(), "\nPRINT=RESPFUNC: Response function is not initialized!\n\n");
    // A table without points is not a function either.
    RespInit(RespTable, 0);
    // A table with zero points gives the same message as a function that was never set.
    PrintJob(PrintRespFuncCode, nullptr, 0, nullptr);
    EXPECT_EQ(TakeLog(), "\nPRINT=RESPFUNC: Response function is not initialized!\n\n");
}

TEST_F(RespReport, Table)
{
    // The pairs are printed in the order read, not sorted, and a negative signal is kept.
    UseInput("STOP\n<R>\n0.0 1.0\n10.0 21.0\n-2.5 1e5\n</R>\n");
    ASSERT_EQ(RespRead(InpPath, "<R>", "</R>"), 0);
    TakeLog();
    PrintJob(PrintRespFuncCode, nullptr, 0, nullptr);
    // The table rule has 42 dashes, which is narrower than the sector rule.
    const std::string rule = " " + std::string(42, '-') + "\n";
    EXPECT_EQ(TakeLog(), " \n Response function in numerical form:\n" + rule +
                             "         Signal       | Relative Intensity \n" + rule +
                             "     0.00000000e+00      1.00000000e+00\n"
                             "     1.00000000e+01      2.10000000e+01\n"
                             "    -2.50000000e+00      1.00000000e+05\n" +
                             rule + " \n");
}

TEST_F(RespReport, SeriesOfTenCoefficients)
{
    // The coefficients j - 4.5 run from -4.5 to 4.5 in steps of 1, so the lines are symmetric
    // around zero.
    RespInit(RespCheb, 10);
    for (int j = 0; j < 10; j++) GedRespFunc.coef[static_cast<std::size_t>(j)] = j - 4.5;
    PrintJob(PrintRespFuncCode, nullptr, 0, nullptr);
    const std::string rule = " " + std::string(52, '-') + "\n";
    // Two full lines of five, and no empty line before the closing rule.
    EXPECT_EQ(TakeLog(), " \n Response function in form of Chebyshev polynomial:\n" + rule +
                             " Chebyshev polynomial coeffs:                        \n" + rule +
                             " -4.500000 -3.500000 -2.500000 -1.500000 -0.500000\n"
                             "  0.500000  1.500000  2.500000  3.500000  4.500000\n" +
                             rule + " \n");
}
