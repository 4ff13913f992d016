// IMAGE INTSCAN's curve grid: whether pixel radii determine the points' shares (hand
// cases of the Schoenberg-Whitney condition), set-ups on the search plates
// (tests/fixtures/image_e2e_cases.py) that the pixels do not fill or determine, each
// refused at set-up naming a bound that passes when taken, and the end points' errors
// of a curve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "image/intscan.h"
#include "image/intscangrid.h"
#include "tests/unit/inputfile.h"
#include "tests/unit/support/process.h"

namespace {
// The radii (mm) kept for a grid R as the grid pass keeps them.
ScanIntervalRadii Kept(const std::vector<double>& R, const std::vector<double>& radii)
{
    const long n = static_cast<long>(R.size());
    const double lo = 2.0 * R[0] - R[1], hi = 2.0 * R[n - 1] - R[n - 2];
    ScanIntervalRadii k;
    k.Reset(n);
    long hint = -1;
    for (double r : radii) {
        const std::int64_t g = ScanGridIndex(R.data(), n, lo, hi, &hint, r);
        if (g != -1) k.Add(n, g, r, 1e-9);
    }
    return k;
}
} // namespace

TEST(IntScanGrid, RadiiDetermineThePointsOnlyOneEach)
{
    // Points 1, 2, 3, 4 mm: each point's share is the open interval between its
    // neighbours (the first from 0, the last up to 5 mm). The points are determined
    // exactly when they can take distinct radii in order, one inside each share.
    const std::vector<double> R = {1.0, 2.0, 3.0, 4.0};
    struct Case {
        std::vector<double> radii;
        bool determined;
    };
    const Case cases[] = {
        {{1.5, 2.5, 3.5, 4.5}, true},
        {{0.5, 1.5, 2.5, 3.5}, true},        // the first point reaches down to 0
        {{1.5, 1.5, 1.5, 3.5, 4.5}, false},  // three pixels on one radius are one
        {{1.5, 2.5, 3.5}, false},            // four points, three radii
        {{1.5, 1.6, 3.5, 3.6}, true},        // 1.6 for point 2, 3.5 for point 3
        {{1.5, 1.6, 1.7, 4.5}, false},       // none in point 3's share, 2..4
        {{1.5, 2.5, 3.5, 4.0}, false},       // a pixel on the last point lies outside the grid
        {{1.5, 2.5, 3.5, 5.0}, true},        // the last point's share ends at 5 mm inclusive
    };
    for (const Case& k : cases)
        EXPECT_EQ(ScanGridDetermined(R.data(), 4, Kept(R, k.radii), 1e-9), k.determined) << k.radii.size();
}

namespace {
const std::string PlateField = "XResolution 127.0\nYResolution 127.0\nNozToPlate 100.0\nIntLambda 0.05\nfog 0.0\n"
                               "IntVarSecCentre 0\n";

// One IMAGE INTSCAN of a search plate (the 64 x 64 one is centred on pixel (32, 32),
// the 190 x 190 one on (140, 140)) with the image-field lines and BASE lines given;
// the process, and the log in *log when given.
ProcResult ScanPlate(const char* plate, const std::string& field, const std::string& base = "IntScanIter 0\n",
                     std::string* log = nullptr)
{
    TempDir dir;
    const std::string folder =
        std::string(plate) == "plate64.tif" ? "intscan_search_plate_64" : "intscan_search_plate_190";
    std::filesystem::copy_file(std::string(VORN_TEST_DATA) + "/e2e/" + folder + "/" + plate, dir.file(plate));
    WriteFile(dir.file("run.inp"), "BASE READ <base> </base>\nIMAGE INTSCAN " + std::string(plate) +
                                       "\nSTOP\n<base>\nimgfiles " + plate + "\n" + base + "</base>\n<" + plate +
                                       ">\n" + PlateField + field + "</" + plate + ">\n");
    ProcResult p = RunVorn({"-t", "1", "run.inp"}, dir.path());
    if (log) *log = ReadFile(dir.file("run_1.log"));
    return p;
}

// The field with the key's line set to value.
std::string WithKey(std::string field, const std::string& key, const std::string& value)
{
    field = std::regex_replace(field, std::regex("(^|\n)" + key + " [^\n]*\n"), "$1");
    return field + key + " " + value + "\n";
}

std::string Shown(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.9f", v);
    return b;
}
} // namespace

TEST(IntScanGrid, CornerSetUpsAreRefusedNamingTheIntRtoTheyTake)
{
    // The centre given on pixel (31, 31), (6.3, 6.3) mm: the pixels' distinct radii
    // near the far corner are 8.7681, 8.7727, 8.9107 and 9.0510 mm. With a step of
    // 0.0625 mm the last points 8.875 and 8.9375 mm share the one radius 8.9107 in
    // their shares (8.8125..8.9375 and 8.875..9.0), as do 8.89 and 8.96 at 0.07 mm:
    // the curve's spline system, with the background off, had no single solution and
    // the scan ended in "tridag> Critical error."; its end errors were 2e4 and 4e4.
    // Ending one point earlier, each point has a radius of its own.
    struct Case {
        const char* step;
        const char* bgl;
        const char* message;
        const char* rto;
    };
    const Case cases[] = {
        {"0.0625", "0", "curve point 111 (R=8.937500 mm) leaves the curve's values", "8.875000"},
        {"0.07", "0", "curve point 99 (R=8.960000 mm) leaves the curve's values", "8.890000"},
        {"0.0625", "1", "curve point 111 (R=8.937500 mm) leaves the background's ring means", "8.875000"},
        {"0.07", "1", "curve point 99 (R=8.960000 mm) leaves the background's ring means", "8.890000"},
    };
    for (const Case& k : cases) {
        const std::string field = std::string("Xc 31\nYc 31\nIntStepType rconst\nIntRfr 2.05\nIntRto 8.96\nIntStep ") +
                                  k.step + "\nIntVarAsymBgl " + k.bgl + "\n";
        ProcResult p = ScanPlate("plate64.tif", field);
        EXPECT_EQ(p.status, 1) << k.step;
        EXPECT_EQ(p.err, std::string("Error!\nIntScan> Image 'plate64.tif': IntRto 8.960000 mm ends the curve where "
                                     "the pixels lie on too few distinct radii to tell its points apart: ") +
                             k.message + " undetermined; the image allows IntRto up to " + k.rto + " mm.\n");
        // Taken, the bound runs the whole scan.
        std::string log;
        p = ScanPlate("plate64.tif", WithKey(field, "IntRto", k.rto), "", &log);
        EXPECT_EQ(p.status, 0) << k.step << " " << k.bgl << p.err;
        EXPECT_NE(log.find(" Intensity (1-1)>"), std::string::npos);
    }
}

TEST(IntScanGrid, NamedBoundsPassWhenTaken)
{
    // Set-ups of each kind of refusal of a grid (a random sweep found them; the plate
    // centred on a pixel has few distinct radii, a pixel window MinT cuts rings out of
    // it). The bound a refusal names, taken, passes every check of the set-up: a step
    // at it and above it (every step above a true threshold passes, up to the 3
    // points the range must keep), an IntRto at it, an IntRfr just above it, or both
    // ends of the range together.
    struct Case {
        const char* plate;
        const char* field;
        const char* message;  // what the refusal says after "IntScan> Image '...': "
    };
    const Case cases[] = {
        // A gap of the window's rings: the step that passed the point check alone
        // (0.0690454) was refused again for the points' shares (0.138091).
        {"plate64.tif", "IntStepType rconst\nIntStep 0.01\nIntRfr 1.39\nIntRto 9.31\nMinT 46818\n",
         "IntStep 0.01 leaves curve point 5 (R=1.430000 mm) without a pixel; the image allows steps above 0.127308 "
         "mm."},
        // The radii thin out toward the corner, beyond the point at 7.72 mm.
        {"plate64.tif", "IntStepType rconst\nIntStep 0.02\nIntRfr 3.87\nIntRto 11.32\n",
         "IntRto 11.320000 mm ends the curve where the pixels lie too sparse to fill it: curve point 208 (R=8.020000 "
         "mm) holds no pixel; the image allows IntRto up to 7.720000 mm."},
        // The whole range beyond the farthest pixel: both ends come in.
        {"plate64.tif", "IntStepType rconst\nIntStep 0.20\nIntRfr 8.30\nIntRto 12.20\nMinT 51356\n", nullptr},
        // A blank disc of the window about the centre, and gaps beyond it.
        {"plate190.tif", "Xc 81\nYc 12\nIntStepType rconst\nIntStep 0.01\nIntRfr 11.57\nIntRto 32.11\nMinT 50855\n",
         "IntRfr 11.570000 mm lies inside the nearest pixel to the centre: curve point 1 (R=11.570000 mm) holds no "
         "pixel; the smallest radius the image allows is 24.249537 mm, with steps above 0.0308673 mm."},
    };
    const std::regex step("steps above ([0-9.e+-]+)"), rto("allows IntRto up to ([0-9.]+) mm"),
        rfrAbove("IntRfr above ([0-9.]+) mm"), smallest("smallest radius the image allows is ([0-9.]+) mm");
    for (const Case& k : cases) {
        ProcResult p = ScanPlate(k.plate, k.field);
        ASSERT_EQ(p.status, 1) << k.field;
        const std::string head = std::string("Error!\nIntScan> Image '") + k.plate + "': ";
        if (k.message) {
            EXPECT_EQ(p.err, head + k.message + "\n");
        }
        std::string field = k.field;
        std::smatch m;
        if (std::regex_search(p.err, m, smallest)) field = WithKey(field, "IntRfr", m[1]);
        if (std::regex_search(p.err, m, rto)) field = WithKey(field, "IntRto", m[1]);
        if (std::regex_search(p.err, m, rfrAbove)) field = WithKey(field, "IntRfr", Shown(std::stod(m[1]) + 1e-6));
        if (std::regex_search(p.err, m, step)) {
            const double b = std::stod(m[1]);
            for (double f : {1.0, 1.001, 1.01, 1.05, 1.1, 1.3}) {
                p = ScanPlate(k.plate, WithKey(field, "IntStep", Shown(b * f)));
                if (p.status != 0 && p.err.find("at least 3 are needed") != std::string::npos) break;
                EXPECT_EQ(p.status, 0) << k.field << " step " << b * f << "\n" << p.err;
            }
            continue;
        }
        ASSERT_NE(field, k.field) << p.err;
        p = ScanPlate(k.plate, field);
        EXPECT_EQ(p.status, 0) << field << "\n" << p.err;
    }
}

TEST(IntScanGrid, StepBoundIsAThresholdOnAHandPlate)
{
    // The plate centred on a pixel, cut by MinT to rings, refused for a point left
    // empty: every step from the named bound on passes (sampled 1/16 apart up to a
    // millimetre, where the rings' gaps are long filled).
    ProcResult p = ScanPlate("plate64.tif", "IntStepType rconst\nIntStep 0.01\nIntRfr 1.39\nIntRto 9.31\nMinT 46818\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(p.err, m, std::regex("steps above ([0-9.e+-]+)"))) << p.err;
    const double b = std::stod(m[1]);
    const std::string field = "IntStepType rconst\nIntRfr 1.39\nIntRto 9.31\nMinT 46818\n";
    for (double h = b; h < 1.0; h *= 1.0 + 1.0 / 16.0) {
        p = ScanPlate("plate64.tif", WithKey(field, "IntStep", Shown(h)));
        EXPECT_EQ(p.status, 0) << h << "\n" << p.err;
    }
}

TEST(IntScanGrid, EndErrorsAreNeverNegative)
{
    // Three points have one inner point and no line to carry to the ends: both ends
    // take its error (a line through the inner point and the last point's unset
    // error of 1 gave them before).
    std::string log;
    ProcResult p = ScanPlate("plate64.tif", "IntStepType rconst\nIntStep 1.0\nIntRfr 2.0\nIntRto 4.0\n",
                             "IntScanIter 5\nImgPrintIntR 1\n", &log);
    ASSERT_EQ(p.status, 0) << p.err;
    const std::size_t at = log.find("    R, mm     |  Intensity  |    Error    ");
    ASSERT_NE(at, std::string::npos) << log;
    double r[3], v[3], e[3];
    const char* s = log.c_str() + log.find('\n', log.find('\n', at) + 1) + 1;
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(std::sscanf(s, "%lf %lf %lf", &r[i], &v[i], &e[i]), 3) << s;
        s = std::strchr(s, '\n') + 1;
    }
    EXPECT_EQ(r[0], 2.0);
    EXPECT_GT(e[1], 0.0);
    EXPECT_EQ(e[0], e[1]);
    EXPECT_EQ(e[2], e[1]);
}
