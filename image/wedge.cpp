// The wedge calibration store and its two fields.
#include "image/wedge.h"

#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "image/wedgeproc.h"

int WedgeNum = 0;
std::vector<double> WedgeDStd;
std::vector<double> WedgeDImg;
std::vector<WedgeArea> WedgeAreas;
int WedgeByCentre = 0;
int WedgeByCorners = 0;

namespace {
// A field line holds at most 500 characters with its line end; one more read
// character shows that a line is too long.
constexpr std::size_t MaxLineChars = 500;
constexpr std::size_t LineBufSize = MaxLineChars + 2;
// Items of an areas line: the density, the centre and four corners.
constexpr int AreaInts = 10;
// Range of a D-standard, the known density of a wedge step, however the step is
// given (an areas field, WEDGE AUTO's densities, a READ curve's first column): one
// tablet calibrates alike through all three. A D-image, the density a scan
// measured, keeps the curve's own narrower range.
constexpr double StdDMax = 5.0;
constexpr double ImgDMax = 3.0;
// A calibration is a spline through its pairs, which needs two at least.
constexpr int MinSteps = 2;

// The numbers of a field line as sscanf takes them from its front: a real, then up
// to nints decimal integers or, with ints null, up to nints further reals. Returns how
// many were read, or -1 when an integer does not fit an int (an invalid line rather
// than a silent wrap). A real out of range becomes infinite, which the range checks
// refuse, instead of trapping.
int ScanNumbers(const char* text, double* reals, long* ints, int nints)
{
    FpTrapsHeld held;
    char* end;
    reals[0] = std::strtod(text, &end);
    if (end == text) return 0;
    int got = 1;
    for (int i = 0; i < nints; i++) {
        const char* p = end;
        if (!ints) {
            const double v = std::strtod(p, &end);
            if (end == p) break;
            reals[i + 1] = v;
        } else {
            errno = 0;
            const long v = std::strtol(p, &end, 10);
            if (end == p) break;
            if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return -1;
            ints[i] = v;
        }
        got++;
    }
    return got;
}

// Reads a wedge field: the announcement of what, then every line but comments goes to
// line (false: an invalid line, which ends the reading), then, with the field closed,
// done (not 0: the field is refused). 0, or 1 after "Err" on the console. A line that
// is too long ends the run.
int ReadWedgeField(const char* what, const char* tag1, const char* tag2,
                   const std::function<bool(const char*)>& line, const std::function<int()>& done)
{
    std::printf("Reading %s....", what);
    std::fflush(stdout);
    LogMsg("Reading %s.\n", what);
    FieldStream fs(tag1, tag2);
    char buf[LineBufSize];
    int rc = ReadField(buf, sizeof buf, fs, 1) != 0 ? 1 : 0;
    while (rc == 0 && ReadField(buf, sizeof buf, fs, 0) == 0) {
        if (std::strlen(buf) == MaxLineChars + 1) {
            ReadField(buf, sizeof buf, fs, -1);
            Fatal(Msg("String '%s'\n is too long! Max allowed length is %lu.", buf,
                      static_cast<unsigned long>(MaxLineChars)));
        }
        if (buf[0] == '#' || line(buf)) continue;
        LogMsg("Invalid format of string: %s\n", buf);
        ReadField(buf, sizeof buf, fs, -1);
        LogPrint(" Format error.\n");
        rc = 1;
    }
    ReadField(buf, sizeof buf, fs, -1);
    if (rc == 0 && done() != 0) rc = 1;
    if (rc != 0) {
        std::printf("Err\n");
        return 1;
    }
    LogPrint("...Ok\n\n");
    std::printf("Ok\n");
    return 0;
}

// A NaN is out of every range (and is not compared, which would trap).
bool InRange(double v, double hi)
{
    return !std::isnan(v) && v >= 0.0 && v <= hi;
}

// 0 when the calibration has the steps a spline needs; else 1 with the reason logged
// (a single pair would pass the field and end the next scan in the spline's error).
int CheckStepCount()
{
    if (WedgeNum >= MinSteps) return 0;
    LogMsg(" A calibration needs at least %d steps; the field gives %d.\n", MinSteps, WedgeNum);
    return 1;
}
} // namespace

void WedgeFree()
{
    WedgeAreas.clear();
    WedgeAreas.shrink_to_fit();
    WedgeDImg.clear();
    WedgeDImg.shrink_to_fit();
    WedgeDStd.clear();
    WedgeDStd.shrink_to_fit();
    WedgeNum = 0;
}

void WedgeAddArea(double dstd, long cx, long cy, long x1, long y1, long x2, long y2, long x3, long y3,
                  long x4, long y4)
{
    FatalOnAllocFail([&] {
        WedgeArea a;
        a.centreX = cx;
        a.centreY = cy;
        const long xs[4] = {x1, x2, x3, x4}, ys[4] = {y1, y2, y3, y4};
        for (int i = 0; i < 4; i++) {
            a.cornerX[i] = xs[i];
            a.cornerY[i] = ys[i];
        }
        a.cornerCount = 4;
        WedgeAreas.push_back(std::move(a));
        WedgeDStd.push_back(dstd);
        WedgeDImg.push_back(0.0);
    });
    WedgeNum++;
}

int WedgeCheckAreas()
{
    if (WedgeAreas.empty()) {
        WedgeByCorners = 1;
        WedgeByCentre = 1;
        return 0;
    }
    bool centres = true, corners = true;
    for (std::size_t k = 0; k < WedgeAreas.size(); k++) {
        const WedgeArea& a = WedgeAreas[k];
        if (!InRange(WedgeDStd[k], StdDMax)) {
            LogMsg(" Incorrect D-value: %f \n", WedgeDStd[k]);
            return 1;
        }
        if (a.centreX < 0 || a.centreY < 0) centres = false;
        for (int i = 0; i < 4; i++)
            if (a.cornerX[i] < 0) corners = false;
    }
    if (!centres && corners) {
        LogPrint(" Incorrect wedge areas. \n");
        return 1;
    }
    if (CheckStepCount() != 0) return 1;
    if (!corners)
        for (WedgeArea& a : WedgeAreas)
            for (int i = 0; i < 4; i++) a.cornerX[i] = a.cornerY[i] = -1;
    WedgeByCorners = corners ? 1 : 0;
    // Without centres the areas are placed as for WEDGE AUTO, in a new list.
    if (!centres) WedgeAreas.clear();
    WedgeByCentre = centres ? 1 : 0;
    return 0;
}

int WedgeReadAreas(const char* tag1, const char* tag2)
{
    return ReadWedgeField(
        "wedge areas", tag1, tag2,
        [](const char* text) {
            double d = -1.0;
            long v[AreaInts];
            for (long& x : v) x = -1;
            if (ScanNumbers(text, &d, v, AreaInts) < 3) return false;
            WedgeAddArea(d, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
            return true;
        },
        WedgeCheckAreas);
}

int WedgeReadCurve(const char* tag1, const char* tag2)
{
    return ReadWedgeField(
        "wedge calibration curve", tag1, tag2,
        [](const char* text) {
            double pair[2] = {0.0, 0.0};
            if (ScanNumbers(text, pair, nullptr, 1) < 2) return false;
            FatalOnAllocFail([&] {
                WedgeDStd.push_back(pair[0]);
                WedgeDImg.push_back(pair[1]);
            });
            WedgeNum++;
            return true;
        },
        [] { return CheckStepCount() != 0 ? 1 : WedgeCheckD(); });
}

int WedgeCheckD()
{
    for (int k = 0; k < WedgeNum; k++) {
        const std::size_t i = static_cast<std::size_t>(k);
        if (!InRange(WedgeDStd[i], StdDMax))
            Fatal(Msg("Strange D-std value %f (Point # %d)", WedgeDStd[i], k + 1));
        if (!InRange(WedgeDImg[i], ImgDMax))
            Fatal(Msg("Strange D-value %f (Point # %d)", WedgeDImg[i], k + 1));
    }
    return 0;
}

int WedgeCheckCurve()
{
    if (WedgeNum < MinSteps) return 1;
    return WedgeCheckD();
}

void WedgeAuto(ImgRec& image, const double* dstd, int n, const std::string* written)
{
    // The densities name the steps of a wedge image as an areas field's do (WEDGE
    // MANUAL without placed areas takes them the same way), and are bounded alike.
    for (int k = 0; k < n; k++) {
        if (InRange(dstd[k], StdDMax)) continue;
        const std::string text = written ? written[k] : std::string(Msg("%.17g", dstd[k]));
        Fatal(Msg("WEDGE=AUTO: standard density '%s' of step %d is outside 0..%g.", text.c_str(), k + 1,
                  StdDMax));
    }
    WedgeFree();
    FatalOnAllocFail([&] {
        WedgeDStd.assign(dstd, dstd + n);
        WedgeDImg.assign(static_cast<std::size_t>(n), 0.0);
    });
    WedgeNum = n;
    WedgeByCentre = 0;
    WedgeByCorners = 0;
    WedgeProcess(image);
}
