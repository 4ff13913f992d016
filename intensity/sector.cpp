// The sector function records: the analytic model, the reduced points with their
// splines, the changes of single points, the reader of a sector field and smoothing.
#include "intensity/sector.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>
#include <stdexcept>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "numerics/divcheck.h"
#include "numerics/gcvspline.h"
#include "numerics/spline.h"
#include "numerics/vector.h"

SectorFunction GedSector;
SectorFunction GedRegSector;

namespace {
// A field line holds at most 500 characters with its line end; one more read
// character shows that a line is too long.
constexpr std::size_t SecLineMax = 500;
constexpr std::size_t SecLineBuf = SecLineMax + 2;
// Natural ends of the point splines.
constexpr double NaturalEnd = 1.0e30;
// Half order of the smoothing spline (cubic) and its request for a smoothing value
// chosen by generalized cross-validation.
constexpr int SmoothHalfOrder = 2;
constexpr double SmoothByGcv = -1.0;

// The interval of the natural spline through (xa, ya) that holds x, by bisection over
// the whole 0-based table (outside it, the end interval); equal neighbours at that
// interval end the run with herr.
double Interval(const std::vector<double>& xa, double x, std::size_t& lo, std::size_t& hi,
                const char* herr)
{
    if (xa.size() < 2) Fatal(herr);
    lo = 0;
    hi = xa.size() - 1;
    while (hi - lo > 1) {
        std::size_t k = (hi + lo) / 2;
        if (xa[k] > x)
            hi = k;
        else
            lo = k;
    }
    const double h = xa[hi] - xa[lo];
    if (h == 0.0) Fatal(herr);
    return h;
}

// Value and first derivative of the cubic spline with second derivatives y2 (Press et
// al., Numerical Recipes in C, 2nd ed., eq. 3.3.3 and 3.3.5).
double SplineAt(const std::vector<double>& xa, const std::vector<double>& ya,
                const std::vector<double>& y2, double x)
{
    std::size_t lo, hi;
    const double h = Interval(xa, x, lo, hi, "splint_ran> H error.");
    const double a = (xa[hi] - x) / h, b = (x - xa[lo]) / h;
    return a * ya[lo] + b * ya[hi] + ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * (h * h) / 6.0;
}

double SplineSlopeAt(const std::vector<double>& xa, const std::vector<double>& ya,
                     const std::vector<double>& y2, double x)
{
    std::size_t lo, hi;
    const double h = Interval(xa, x, lo, hi, "spld1y> H error.");
    const double a = (xa[hi] - x) / h, b = (x - xa[lo]) / h;
    return (ya[hi] - ya[lo]) / h - (3.0 * a * a - 1.0) * h * y2[lo] / 6.0 +
           (3.0 * b * b - 1.0) * h * y2[hi] / 6.0;
}

// A spline value at r that left the double range ends the run.
double Finite(double v, const char* who, double r)
{
    if (!std::isfinite(v)) Fatal(Msg("%s> No finite value at r=%f.", who, r));
    return v;
}

// Second derivatives of the natural spline through (r, y) over all points.
void Respline(const SectorFunction& sec, const std::vector<double>& y, std::vector<double>& y2,
              const char* who)
{
    const int n = sec.npts;
    RealVec xv(1, n), yv(1, n), y2v(1, n);
    for (int i = 0; i < n; i++) {
        xv[i + 1] = sec.r[static_cast<std::size_t>(i)];
        yv[i + 1] = y[static_cast<std::size_t>(i)];
    }
    bool finite = true;
    {
        // Radii extremely close together or huge values make the divided differences
        // overflow; that is refused below, not trapped.
        FpTrapsHeld held;
        spline_y2(xv, yv, n, NaturalEnd, NaturalEnd, y2v);
        for (int i = 1; i <= n; i++) finite = finite && std::isfinite(y2v[i]);
    }
    if (!finite) Fatal(Msg("%s> Cannot make the spline of the sector points.", who));
    for (int i = 0; i < n; i++) y2[static_cast<std::size_t>(i)] = y2v[i + 1];
}

void ApplyFlags(SectorFunction& sec, int index, int flags, double r, double value, double sigma,
                bool add, const char* who)
{
    if (index < 0 || index >= sec.npts)
        Fatal(Msg("%s> Invalid index %d (available points: %d)", who, index, sec.npts));
    const std::size_t k = static_cast<std::size_t>(index);
    if (flags & SecSetR) sec.r[k] = add ? sec.r[k] + r : r;
    if (flags & SecSetRed) sec.red[k] = add ? sec.red[k] + value : value;
    if (flags & SecSetSigma) sec.sigma[k] = add ? sec.sigma[k] + sigma : sigma;
    if (flags & SecSplineRed) Respline(sec, sec.red, sec.y2, who);
    if (flags & SecSplineSigma) Respline(sec, sec.sigma, sec.sy2, who);
}

// r, value and, when the line gives it, sigma of a data line; false when the line
// does not start with two finite numbers (or its third number is not finite).
bool ParseSecLine(const char* line, double& r, double& value, double& sigma, bool& hasSigma)
{
    double v[3] = {0.0, 0.0, 0.0};
    int got;
    {
        // A number beyond the double range must not trap: it is refused below.
        FpTrapsHeld held;
        got = std::sscanf(line, "%lf %lf %lf\n", &v[0], &v[1], &v[2]);
    }
    if (got < 2 || !std::isfinite(v[0]) || !std::isfinite(v[1])) return false;
    hasSigma = got == 3;
    if (hasSigma && !std::isfinite(v[2])) return false;
    r = v[0];
    value = v[1];
    sigma = hasSigma ? v[2] : 1.0;
    return true;
}

int ReadFail(FieldStream& fs, char* buf, int rc)
{
    ReadField(buf, SecLineBuf, fs, -1);
    std::printf("Err\n");
    std::fflush(stdout);
    return rc;
}

int FormatError(FieldStream& fs, char* buf, int rc)
{
    LogPrint(" Format error.\n");
    LogMsg(" Last string: %s", buf);
    return ReadFail(fs, buf, rc);
}
} // namespace

void SecInitAll()
{
    for (SectorFunction* s : {&GedSector, &GedRegSector}) {
        *s = SectorFunction{};
        s->model = SecModelRpn;
        s->A = 2.0 * std::numbers::pi;
        s->n = 3.0;
        s->rmax = 100.0;
    }
}

void SecFree(SectorFunction& sec)
{
    for (std::vector<double>* a : {&sec.r, &sec.red, &sec.y2, &sec.sigma, &sec.sy2}) {
        a->clear();
        a->shrink_to_fit();
    }
    sec.npts = 0;
}

double SecModel(const SectorFunction& sec, double r)
{
    if (sec.model != SecModelRpn && sec.model != SecModelSinpn && sec.model != SecModelConst)
        Fatal("Unknown model for sector function.");
    if (sec.model == SecModelConst) return sec.A;
    double f;
    {
        // rmax 0, a negative base under a fractional power or a huge ratio give no
        // finite value: refused below instead of trapped.
        FpTrapsHeld held;
        const double q = r / sec.rmax;
        f = sec.A * std::pow(sec.model == SecModelRpn ? q : std::sin(q), sec.n);
    }
    if (!std::isfinite(f))
        Fatal(Msg("SecModel> No finite sector model value at r=%f (A=%f, n=%f, rmax=%f).", r, sec.A,
                  sec.n, sec.rmax));
    return f;
}

// The evaluations run with the traps held: far outside the radii the end cubics, and
// huge values anywhere, can leave the double range, which is refused instead.
double RedSecValue(const SectorFunction& sec, double r)
{
    if (sec.npts == 0) return 1.0;
    double v;
    {
        FpTrapsHeld held;
        v = SplineAt(sec.r, sec.red, sec.y2, r);
    }
    return Finite(v, "RedSecValue", r);
}

void RedSecValues(const SectorFunction& sec, const double* r, double* out, std::size_t n)
{
    if (sec.npts == 0) {
        for (std::size_t i = 0; i < n; i++) out[i] = 1.0;
        return;
    }
    {
        FpTrapsHeld held;
        for (std::size_t i = 0; i < n; i++) out[i] = SplineAt(sec.r, sec.red, sec.y2, r[i]);
    }
    for (std::size_t i = 0; i < n; i++) Finite(out[i], "RedSecValue", r[i]);
}

double SecValue(const SectorFunction& sec, double r)
{
    // Every step is held and checked: one hold for all of them.
    FpTrapsHeld held;
    const double model = SecModel(sec, r);
    if (sec.npts == 0) return model;
    const double red = RedSecValue(sec, r);
    return Finite(model * red, "SecValue", r);
}

double RedSecDeriv(const SectorFunction& sec, double r)
{
    if (sec.npts == 0) return 0.0;
    double v;
    {
        FpTrapsHeld held;
        v = SplineSlopeAt(sec.r, sec.red, sec.y2, r);
    }
    return Finite(v, "RedSecDeriv", r);
}

double RedSecStdev(const SectorFunction& sec, double r)
{
    if (sec.npts == 0) return 1.0;
    double v;
    {
        FpTrapsHeld held;
        v = SplineAt(sec.r, sec.sigma, sec.sy2, r);
    }
    return Finite(v, "RedSecStdev", r);
}

int SecAlloc(SectorFunction& sec, int count)
{
    if (count < 0) Fatal(Msg("SecAlloc> Invalid number of points %d.", count));
    SecFree(sec);
    const std::size_t n = static_cast<std::size_t>(count);
    sec.r = MakeVec(n, 0.0);
    sec.red = MakeVec(n, 0.0);
    sec.y2 = MakeVec(n, 0.0);
    sec.sigma = MakeVec(n, 1.0);
    sec.sy2 = MakeVec(n, 0.0);
    sec.npts = count;
    return 0;
}

int SetRedSec(SectorFunction& sec, int index, int flags, double r, double value, double sigma)
{
    ApplyFlags(sec, index, flags, r, value, sigma, false, "SetRedSec");
    return 0;
}

int AddRedSec(SectorFunction& sec, int index, int flags, double dr, double dvalue, double dsigma)
{
    ApplyFlags(sec, index, flags, dr, dvalue, dsigma, true, "AddRedSec");
    return 0;
}

int ReadSec(const char* tag1, const char* tag2, SectorFunction& sec, int mode)
{
    std::printf("Reading sector data....");
    std::fflush(stdout);
    LogPrint("Reading sector data.\n");
    char buf[SecLineBuf];
    FieldStream fs(tag1, tag2);
    if (ReadField(buf, sizeof buf, fs, 1) != 0) {
        std::printf("Err\n");
        std::fflush(stdout);
        return 1;
    }
    std::vector<double> rs, vals, sigs;
    while (ReadField(buf, sizeof buf, fs, 0) == 0) {
        if (std::strlen(buf) > SecLineMax) {
            LogMsg("String '%s'\n is too long! Max allowed length is %lu.", buf,
                   static_cast<unsigned long>(SecLineMax));
            return ReadFail(fs, buf, 1);
        }
        if (buf[0] == '#') continue;
        double r, value, sigma;
        bool hasSigma;
        if (!ParseSecLine(buf, r, value, sigma, hasSigma)) return FormatError(fs, buf, 1);
        if (mode == 1) {
            // Total values: the reduced value is what remains after the model.
            const double model = SecModel(sec, r);
            if (QuotOverflows(value, model) || (hasSigma && QuotOverflows(sigma, model))) {
                LogMsg(" Sector model value %e at r=%f cannot divide the total value.\n", model, r);
                return FormatError(fs, buf, 1);
            }
            value /= model;
            if (hasSigma) sigma /= model;
        } else if (mode != 2) {
            return FormatError(fs, buf, 2);
        }
        // Interpolation needs distinct radii in increasing order.
        if (!rs.empty() && !(r > rs.back())) {
            LogMsg(" Sector radii must increase: %f follows %f.\n", r, rs.back());
            return FormatError(fs, buf, 1);
        }
        try {
            rs.push_back(r);
            vals.push_back(value);
            sigs.push_back(sigma);
        } catch (const std::bad_alloc&) {
            Fatal("Memory allocation error.");
        } catch (const std::length_error&) {
            Fatal("Memory allocation error.");
        }
    }
    ReadField(buf, sizeof buf, fs, -1);
    if (rs.size() == 1) {
        // One radius carries no spline.
        LogMsg(" Too few sector points (%d): at least 2 are needed.\n", 1);
        std::printf("Err\n");
        std::fflush(stdout);
        return 1;
    }
    if (!rs.empty()) {
        if (rs.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) Fatal("Memory allocation error.");
        SecAlloc(sec, static_cast<int>(rs.size()));
        sec.r = rs;
        sec.red = vals;
        sec.sigma = sigs;
        SetRedSec(sec, 0, SecSplineRed | SecSplineSigma, 0.0, 0.0, 0.0);
    }
    LogPrint("...Ok\n\n");
    std::printf("Ok\n");
    std::fflush(stdout);
    return 0;
}

int SmoothSec(SectorFunction& sec, int verbose)
{
    const int n = sec.npts;
    if (n < 2 * SmoothHalfOrder)
        Fatal(Msg("Cannot smooth sector, number of points %d is too small.", n));
    if (verbose) {
        std::printf("Smoothing sector....");
        std::fflush(stdout);
        LogPrint("--------------------------------------------------------\n");
        LogPrint("Smoothing sector.\n");
    }
    std::vector<double> w = MakeVec(n, 1.0);
    std::vector<double> coef = MakeVec(n, 0.0);
    std::vector<double> wk = MakeVec(GcvWorkSize(SmoothHalfOrder, n));
    int rc;
    const char* who = &sec == &GedRegSector ? "REGSEC> SMOOTH" : "SECTOR> SMOOTH";
    {
        FatalScope scope(who);
        // Radii of any size may be read; the powers of the spline basis of radii near
        // 1e100 leave the double range, which is refused below instead of trapped.
        FpTrapsHeld held;
        rc = gcvspl(sec.r.data(), sec.red.data(), w.data(), SmoothHalfOrder, n, coef.data(),
                    SmoothByGcv, wk.data());
    }
    if (rc != 0) Fatal(Msg("Smoothing failed, ret=%d", rc));
    for (double v : coef)
        if (!std::isfinite(v)) Fatal(Msg("%s> No finite smoothing spline through the %d sector points.", who, n));
    if (verbose) {
        LogMsg("Ndata=%d\n", n);
        for (int k = 0; k < 5; k++) LogMsg("wk[%d]=%e\n", k, wk[static_cast<std::size_t>(k)]);
    }
    double q[2 * SmoothHalfOrder];
    int l = 0;
    {
        FatalScope scope(who);
        for (std::size_t i = 0; i < sec.red.size(); i++) {
            double v;
            {
                FpTrapsHeld held;
                v = splder(0, SmoothHalfOrder, n, sec.r.data(), coef.data(), &l, sec.r[i], q);
            }
            if (!std::isfinite(v)) Fatal(Msg("%s> No finite smoothed value at r=%e.", who, sec.r[i]));
            sec.red[i] = v;
        }
    }
    SetRedSec(sec, 0, SecSplineRed, 0.0, 0.0, 0.0);
    if (verbose) {
        LogPrint("--------------------------------------------------------\n");
        std::printf("Ok\n");
        std::fflush(stdout);
    }
    return 0;
}
