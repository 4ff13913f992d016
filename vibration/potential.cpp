// The potential function of a large-amplitude motion: its input fields, its fit to a
// curve of points, and its value.
#include "vibration/potential.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "molecule/molecule.h"
#include "numerics/lsq.h"
#include "numerics/machar.h"
#include "numerics/spline.h"
#include "vibration/dynweights.h"

namespace {
// A field line: 501 characters and the terminating zero.
constexpr std::size_t PotLineSize = 502;
// The part of an index-number word of a keyword line that is looked at.
constexpr std::size_t PotWordMax = 19;
// Separators of the words of a keyword line.
constexpr const char* PotWordSeps = "=, \r\n\t";
// kJ/mol per unit of PotEUnits: kcal (0), Hartree (1), kJ (2).
constexpr double KJPerKcal = 4.184;
constexpr double KJPerHartree = 2625.4996394798254;
// Width of the rule of the approximation report.
constexpr int ApproxRuleWidth = 55;
// The Gauss fit stops after this many steps in a row that lower chi-square by less
// than PotGaussTol (or leave it).
constexpr int PotGaussCalmSteps = 10;
constexpr double PotGaussTol = 0.1;
// Slope beyond which spline_y2 makes a natural end.
constexpr double NaturalEnd = 1e30;

std::string Rule(int width)
{
    return std::string(static_cast<std::size_t>(width), '-') + "\n";
}

// Releases what a failed reading leaves: the molecule keeps no coefficients (and,
// after PTL1, no curve).
void DropPotential(MolPotential& p, bool curve)
{
    p.potCoefs = {};
    if (curve) {
        p.PotCurve = {};
        p.PotSpline = PotSplineData{};
    }
}

bool IsComment(const char* line)
{
    return line[0] == '#';
}

enum class CurveLine { Comment, Groups, Values, Point };

CurveLine Classify(const char* line)
{
    if (IsComment(line)) return CurveLine::Comment;
    if (std::strstr(line, "POTCOEFG")) return CurveLine::Groups;
    if (std::strstr(line, "POTCOEFV")) return CurveLine::Values;
    return CurveLine::Point;
}

// The two numbers of a point line; false unless both are there and finite.
bool ReadPoint(const char* line, PotPoint& pt)
{
    double x = 0.0, v = 0.0;
    int got;
    {
        FpTrapsHeld held;  // a number beyond the double range is refused below
        got = std::sscanf(line, "%lf %lf\n", &x, &v);
    }
    if (got != 2 || !std::isfinite(x) || !std::isfinite(v)) return false;
    pt.x = x;
    pt.V = v;
    return true;
}

// A Gauss potential is a sum of whole triples (a, b, w).
void CheckGaussCount(const Molecule& mol, const char* routine)
{
    const MolPotential& p = mol.pot;
    if (p.PotType == PotGauss && p.PotCoefNum % 3 != 0)
        Fatal(Msg("%s> '%s': A Gauss potential needs whole triples of coefficients (PotCoefNum=%d).",
                  routine, mol.name.c_str(), p.PotCoefNum));
}

// Zero widths of a Gauss potential count as 1 (in the fit they are set to 1); the
// log asks for initial values.
int ZeroWidths(const MolPotential& p)
{
    int n = 0;
    if (p.PotType != PotGauss) return 0;
    for (std::size_t j = 2; j < p.potCoefs.size(); j += 3)
        if (p.potCoefs[j].value == 0.0) n++;
    return n;
}

void WarnZeroWidths(int n)
{
    if (n == 0) return;
    LogMsg("Warning! You have at least %d uninitialized parameter(s) of potential function!\n", n);
    LogPrint("         Initialize it (them) using POTCOEFV command!\n");
}

// One keyword line: groups (true) or initial values (false).
int ReadCoefLine(Molecule* mol, const char* line, bool groups)
{
    if (!line[0]) return 1;
    if (IsComment(line)) return 3;
    std::vector<std::string> words = SplitWords(line, PotWordSeps);
    if (words.size() < 2) return 4;
    std::vector<PotCoef>& coefs = mol->pot.potCoefs;
    for (std::size_t k = 1; k < words.size(); k++) {
        const std::string word = words[k].substr(0, PotWordMax);
        const std::size_t dash = word.find('-');
        const std::string idxText = word.substr(0, dash);
        const std::string numText = dash == std::string::npos ? std::string() : word.substr(dash + 1);
        long index = 0;
        if (!TextToInt(idxText.c_str(), index)) return 8;
        long group = 0;
        double value = 0.0;
        if (groups) {
            if (!TextToInt(numText.c_str(), group)) return 9;
        } else {
            if (!IsRealText(numText.c_str()) || !TextToReal(numText.c_str(), value) ||
                !std::isfinite(value))
                return 9;  // the value must be written with a '.'

        }
        if (index < 0 || static_cast<unsigned long>(index) >= coefs.size())
            Fatal(Msg("Invalid index '%ld' for parameter of potential function.", index));
        if (groups) {
            if (group < 0)
                Fatal(Msg("Invalid group number '%ld' for parameter of potential function.", group));
            coefs[static_cast<std::size_t>(index)].group = group;
        } else {
            coefs[static_cast<std::size_t>(index)].value = value;
        }
    }
    return 0;
}

// The largest deviation of the model from the curve, with its coordinate in degrees.
void MaxErrorReport(const Molecule& mol)
{
    double worst = -1.0, at = 0.0;
    {
        FpTrapsHeld held;
        for (const PotPoint& pt : mol.pot.PotCurve) {
            const double d = std::fabs(pt.V - PotValue(&mol, pt.x));
            if (!std::isfinite(d))
                Fatal(Msg("PotApprox> '%s': No finite value of the potential function at x=%f.",
                          mol.name.c_str(), pt.x * DegPerRad));
            if (d > worst) {
                worst = d;
                at = pt.x;
            }
        }
    }
    LogMsg(" Maximal error of approximation: %e at x=%f\n", worst, at * DegPerRad);
}

// The curve's abscissae and values as 1-based tables with unit standard deviations.
struct FitData {
    RealVec x, y, sig;
    int n = 0;
};

FitData CurveData(const MolPotential& p)
{
    FitData d;
    d.n = static_cast<int>(p.PotCurve.size());
    d.x = dvector(1, d.n);
    d.y = dvector(1, d.n);
    d.sig = dvector(1, d.n);
    for (int i = 1; i <= d.n; i++) {
        d.x[i] = p.PotCurve[static_cast<std::size_t>(i - 1)].x;
        d.y[i] = p.PotCurve[static_cast<std::size_t>(i - 1)].V;
        d.sig[i] = 1.0;
    }
    return d;
}

// Fitted coefficients must be numbers.
void CheckCoefs(const Molecule& mol)
{
    for (std::size_t k = 0; k < mol.pot.potCoefs.size(); k++)
        if (!std::isfinite(mol.pot.potCoefs[k].value))
            Fatal(Msg("PotFit> '%s': The fit of the potential function leaves the range of doubles "
                      "(coefficient %d).",
                      mol.name.c_str(), static_cast<int>(k)));
}

// Types Cos1 and Cos2: linear least squares by SVD; Polynom: the least-squares
// polynomial.
void FitLinear(Molecule& mol)
{
    MolPotential& p = mol.pot;
    const FitData d = CurveData(p);
    const int ma = static_cast<int>(p.potCoefs.size());
    RealVec a = dvector(1, ma);
    double chisq = 0.0;
    if (p.PotType == PotPolynom) {
        // In the coordinate scaled onto [-1, 1]: raw powers of a coordinate up to 2 pi
        // lose the fit to their conditioning from the seventh power on.
        PolyLsq fit;
        if (polyfit(d.x, d.y, d.sig, d.n, ma, fit, &chisq) != 0)
            Fatal(Msg("PotFit> '%s': The fit of the potential function leaves the range of doubles.",
                      mol.name.c_str()));
        polycoef(fit, a);
    } else {
        BasisFn basis = p.PotType == PotCos1 ? pot_fur1_basis : pot_fur2_basis;
        RealVec w = dvector(1, ma);
        RealMat u = dmatrix(1, d.n, 1, ma), v = dmatrix(1, ma, 1, ma);
        // Curves beyond the range of doubles give no finite coefficients: refused below.
        FpTrapsHeld held;
        svdfit(d.x, d.y, d.sig, d.n, a, ma, u, v, w, &chisq, basis);
    }
    for (int k = 0; k < ma; k++) p.potCoefs[static_cast<std::size_t>(k)].value = a[k + 1];
    CheckCoefs(mol);

    LogPrint("\n");
    LogPrint("Potential approximation:\n");
    LogPrint(Rule(ApproxRuleWidth).c_str());
    char buf[128];
    std::snprintf(buf, sizeof buf, "%f", a[1]);
    std::string line = buf;
    for (int k = 1; k < ma; k++) {
        if (p.PotType == PotCos1)
            std::snprintf(buf, sizeof buf, "%+f(1-cos(%d*F))/2", a[k + 1], k);
        else if (p.PotType == PotCos2)
            std::snprintf(buf, sizeof buf, "%+fcos(%d*F)", a[k + 1], k);
        else
            std::snprintf(buf, sizeof buf, "%+fF^(%d)", a[k + 1], k);
        line += buf;
    }
    line += "\n";
    LogPrint(line.c_str());
    LogMsg("X^2 = %e\n", chisq);
    LogPrint(Rule(ApproxRuleWidth).c_str());
}

// Type Spline: the natural cubic spline through the curve.
void FitSpline(Molecule& mol)
{
    MolPotential& p = mol.pot;
    FitData d = CurveData(p);
    RealVec y2 = dvector(1, d.n);
    {
        FpTrapsHeld held;
        spline_y2(d.x, d.y, d.n, NaturalEnd, NaturalEnd, y2);
    }
    for (int i = 1; i <= d.n; i++)
        if (!std::isfinite(y2[i]))
            Fatal(Msg("PotFit> '%s': The spline of the potential curve leaves the range of doubles.",
                      mol.name.c_str()));
    p.PotSpline.x = std::move(d.x);
    p.PotSpline.V = std::move(d.y);
    p.PotSpline.y2 = std::move(y2);
}

// Type Gauss: Levenberg-Marquardt over every coefficient.
void FitGauss(Molecule& mol)
{
    MolPotential& p = mol.pot;
    LogPrint("\n");
    LogPrint("Potential approximation:\n");
    LogPrint(Rule(ApproxRuleWidth).c_str());
    const int zero = ZeroWidths(p);
    for (std::size_t j = 2; j < p.potCoefs.size(); j += 3)
        if (p.potCoefs[j].value == 0.0) p.potCoefs[j].value = 1.0;
    WarnZeroWidths(zero);

    const int ma = static_cast<int>(p.potCoefs.size());
    LogPrint("Initial parameter values:\n");
    RealVec a = dvector(1, ma);
    IntVec ia = ivector(1, ma);
    for (int k = 1; k <= ma; k++) {
        a[k] = p.potCoefs[static_cast<std::size_t>(k - 1)].value;
        ia[k] = 1;
        LogMsg("%2d %+f \n", k, a[k]);
    }
    const FitData d = CurveData(p);
    RealMat covar = dmatrix(1, ma, 1, ma), alpha = dmatrix(1, ma, 1, ma);
    double chisq = 0.0, alamda = -1.0;
    {
        // A step that leaves the range of doubles gives a chi-square that is no number
        // and is rejected; the coefficients are checked after the fit.
        FpTrapsHeld held;
        mrqmin_gaussj(d.x, d.y, d.sig, d.n, a, ia, ma, covar, alpha, &chisq, pot_gauss_cb, &alamda);
        // Every later chi-square is compared with this one: it must be a number.
        if (!std::isfinite(chisq))
            Fatal(Msg("PotFit> '%s': The Gauss fit cannot start, chi-square is %f.", mol.name.c_str(),
                      chisq));
        int calm = 0;
        for (int k = 1;; k++) {
            LogMsg("%s %2d %17s %10.4f %10s %9.2e\n", "Iteration #", k, "chi-squared:", chisq,
                   "alamda:", alamda);
            const double old = chisq;
            mrqmin_gaussj(d.x, d.y, d.sig, d.n, a, ia, ma, covar, alpha, &chisq, pot_gauss_cb,
                          &alamda);
            if (chisq > old)
                calm = 0;
            else if (old - chisq < PotGaussTol && ++calm >= PotGaussCalmSteps)
                break;
        }
        alamda = 0.0;
        mrqmin_gaussj(d.x, d.y, d.sig, d.n, a, ia, ma, covar, alpha, &chisq, pot_gauss_cb, &alamda);
    }
    LogPrint("\n");
    char buf[160];
    std::string line;
    for (int j = 1; j + 2 <= ma; j += 3) {
        // V = a exp(-((x - b)/w)^2): the centre enters with its sign turned, 0 - b
        // so that a centre of 0 reads x+0.000000.
        std::snprintf(buf, sizeof buf, "%+f*exp[-((x%+f)/%f)^2]", a[j], 0.0 - a[j + 1], a[j + 2]);
        line += buf;
    }
    line += "\n";
    LogPrint(line.c_str());
    LogPrint(Rule(ApproxRuleWidth).c_str());
    for (int k = 0; k < ma; k++) p.potCoefs[static_cast<std::size_t>(k)].value = a[k + 1];
    CheckCoefs(mol);
}
} // namespace

void pot_fur1_basis(RealVec& p, int np, double x)
{
    p[1] = 1.0;
    for (int j = 2; j <= np; j++) p[j] = (1.0 - std::cos((j - 1) * x)) / 2.0;
}

void pot_fur2_basis(RealVec& p, int np, double x)
{
    p[1] = 1.0;
    for (int j = 2; j <= np; j++) p[j] = std::cos((j - 1) * x);
}

void pot_gauss_cb(const RealVec& a, double* y, RealVec& dyda, int ma, double x)
{
    *y = 0.0;
    for (int j = 1; j + 2 <= ma; j += 3) {
        const double u = (x - a[j + 1]) / a[j + 2];
        const double e = std::exp(-u * u);
        *y += a[j] * e;
        dyda[j] = e;
        dyda[j + 1] = 2.0 * a[j] * e * u / a[j + 2];
        dyda[j + 2] = 2.0 * a[j] * e * u * u / a[j + 2];
    }
}

double PotValue(const Molecule* mol, double x)
{
    const MolPotential& p = mol->pot;
    if (p.potCoefs.empty()) return 0.0;
    const std::size_t n = p.potCoefs.size();
    auto c = [&](std::size_t k) { return p.potCoefs[k].value; };
    FpTrapsHeld held;
    double v = 0.0;
    switch (p.PotType) {
    case PotCos1:
        v = c(0);
        for (std::size_t k = 1; k < n; k++) v += c(k) * (1.0 - std::cos(static_cast<double>(k) * x)) / 2.0;
        break;
    case PotCos2:
        v = c(0);
        for (std::size_t k = 1; k < n; k++) v += c(k) * std::cos(static_cast<double>(k) * x);
        break;
    case PotSpline:
        if (p.PotSpline.x.size() < 2) return 0.0;
        splint_ran(p.PotSpline.x, p.PotSpline.V, p.PotSpline.y2, p.PotSpline.x.size(), &v, x);
        break;
    case PotGauss:
        for (std::size_t j = 0; j + 2 < n; j += 3) {
            const double w = c(j + 2) == 0.0 ? 1.0 : c(j + 2);
            const double u = (x - c(j + 1)) / w;
            v += c(j) * std::exp(-u * u);
        }
        break;
    case PotPolynom: {
        v = c(0);
        double xk = 1.0;
        for (std::size_t k = 1; k < n; k++) {
            xk *= x;
            v += c(k) * xk;
        }
        break;
    }
    default: Fatal("Unknown type of potential function.");
    }
    return v;
}

int PotReadCoefGroups(Molecule* mol, const char* line)
{
    return ReadCoefLine(mol, line, true);
}

int PotReadCoefValues(Molecule* mol, const char* line)
{
    return ReadCoefLine(mol, line, false);
}

void PotFit(Molecule* mol)
{
    switch (mol->pot.PotType) {
    case PotCos1:
    case PotCos2:
    case PotPolynom: FitLinear(*mol); break;
    case PotSpline: FitSpline(*mol); break;
    case PotGauss: FitGauss(*mol); break;
    default: Fatal("Unknown type of potential function.");
    }
}

int PotApprox(Molecule* mol)
{
    MolPotential& p = mol->pot;
    const double unit = Cfg.PotEUnits == 0 ? KJPerKcal : Cfg.PotEUnits == 1 ? KJPerHartree : 1.0;
    double vmin = MathInfo.xmax;
    bool finite = true;
    {
        // Values beyond the range of doubles after the conversion are refused below.
        FpTrapsHeld held;
        for (PotPoint& pt : p.PotCurve) {
            pt.x /= DegPerRad;
            pt.V *= unit;
            if (pt.V < vmin) vmin = pt.V;
        }
        for (PotPoint& pt : p.PotCurve) {
            pt.V -= vmin;
            finite = finite && std::isfinite(pt.V);
        }
    }
    if (!finite)
        Fatal(Msg("PotApprox> '%s': The potential curve leaves the range of doubles in kJ/mol.",
                  mol->name.c_str()));
    PotFit(mol);
    MaxErrorReport(*mol);
    return 0;
}

int PotReadCurve(Molecule* mol, const char* tag1, const char* tag2)
{
    const char* name = mol->name.c_str();
    MolPotential& p = mol->pot;
    LogMsg("Reading potential curve of %s.\n", name);
    std::printf("Reading potential curve of %s....", name);
    std::fflush(stdout);
    auto fail = [&](int rc) {
        DropPotential(p, true);
        StdoutText("Err\n");
        return rc;
    };

    char buf[PotLineSize];
    char unused[1];
    std::size_t count = 0;
    {
        FieldStream fs(tag1, tag2);
        if (ReadField(buf, sizeof buf, fs, 1) != 0) return fail(1);
        while (ReadField(buf, sizeof buf, fs, 0) == 0)
            if (Classify(buf) == CurveLine::Point) count++;
        ReadField(unused, sizeof unused, fs, -1);
    }
    if (count == 0) {
        LogPrint(" No energy values were found.\n");
        return fail(1);
    }
    if (p.PotCoefNum < 1) {
        LogMsg(" Invalid number of parameters for potential function: %d\n", p.PotCoefNum);
        return fail(1);
    }
    CheckGaussCount(*mol, "PotReadCurve");

    DropPotential(p, true);
    FatalOnAllocFail([&] {
        p.potCoefs.assign(static_cast<std::size_t>(p.PotCoefNum), PotCoef{});
        p.PotCurve.reserve(count);
    });
    {
        FieldStream fs(tag1, tag2);
        if (ReadField(buf, sizeof buf, fs, 1) != 0) return fail(1);
        while (ReadField(buf, sizeof buf, fs, 0) == 0) {
            int rc = 0;
            switch (Classify(buf)) {
            case CurveLine::Comment: continue;
            case CurveLine::Groups: rc = PotReadCoefGroups(mol, buf); break;
            case CurveLine::Values: rc = PotReadCoefValues(mol, buf); break;
            case CurveLine::Point: {
                PotPoint pt;
                // A field that grew between the passes keeps the points counted first.
                if (p.PotCurve.size() >= count) continue;
                if (!ReadPoint(buf, pt)) {
                    LogMsg("Invalid format of string: %s\n", buf);
                    rc = 1;
                } else {
                    p.PotCurve.push_back(pt);
                }
                break;
            }
            }
            if (rc != 0) {
                ReadField(unused, sizeof unused, fs, -1);
                LogPrint(" Format error.\n");
                LogMsg(" Last string: %s", buf);
                return fail(rc);
            }
        }
        ReadField(unused, sizeof unused, fs, -1);
    }
    if (p.PotCurve.empty()) {
        LogPrint(" No energy values were found.\n");
        return fail(1);
    }

    PotApprox(mol);
    p.potReady = 1;
    if (p.DynGeomDone) DynCalcWeights(mol);
    LogPrint("...Ok\n\n");
    StdoutText("Ok\n");
    return 0;
}

int PotReadFunc(Molecule* mol, const char* tag1, const char* tag2)
{
    const char* name = mol->name.c_str();
    MolPotential& p = mol->pot;
    LogMsg("Reading potential function parameters for %s.\n", name);
    std::printf("Reading potential function parameters for %s....", name);
    std::fflush(stdout);
    if (p.PotCoefNum < 1) {
        LogMsg("  Invalid number of parameters for potential function: %d\n", p.PotCoefNum);
        StdoutText("Err\n");
        return 1;
    }
    CheckGaussCount(*mol, "PotReadFunc");
    // A spline is made from a curve: coefficients alone leave nothing to evaluate.
    if (p.PotType == PotSpline && p.PotSpline.x.size() < 2)
        Fatal(Msg("PotReadFunc> '%s': A Spline potential has no curve to interpolate; read it with "
                  "PTL1.",
                  name));
    if (p.potCoefs.empty())
        FatalOnAllocFail([&] { p.potCoefs.assign(static_cast<std::size_t>(p.PotCoefNum), PotCoef{}); });

    char buf[PotLineSize];
    char unused[1];
    FieldStream fs(tag1, tag2);
    if (ReadField(buf, sizeof buf, fs, 1) != 0) {
        p.potCoefs = {};
        StdoutText("Err\n");
        return 1;
    }
    while (ReadField(buf, sizeof buf, fs, 0) == 0) {
        if (IsComment(buf)) continue;
        long index = 0, group = 0;
        double value = 0.0;
        int got;
        {
            FpTrapsHeld held;  // a value beyond the double range is refused below
            got = std::sscanf(buf, "%ld %lf %ld\n", &index, &value, &group);
        }
        bool bad = true;
        if (got < 2 || !std::isfinite(value))
            LogMsg("Invalid format of string: %s\n", buf);
        else if (index < 0 || static_cast<unsigned long>(index) >= p.potCoefs.size())
            LogMsg("Invalid parameter number: %ld\n", index);
        else if (got == 3 && group < 0)
            LogMsg("Invalid group number: %ld\n", group);
        else
            bad = false;
        if (bad) {
            ReadField(unused, sizeof unused, fs, -1);
            LogPrint(" Format or data error.\n");
            LogMsg(" Last string: %s", buf);
            p.potCoefs = {};
            StdoutText("Err\n");
            return 1;
        }
        PotCoef& c = p.potCoefs[static_cast<std::size_t>(index)];
        c.value = value;
        c.group = got == 3 ? group : 0;
    }
    ReadField(unused, sizeof unused, fs, -1);
    WarnZeroWidths(ZeroWidths(p));
    p.potReady = 1;
    if (p.DynGeomDone) DynCalcWeights(mol);
    LogPrint("...Ok\n\n");
    StdoutText("Ok\n");
    return 0;
}

int PotCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() < 3) Fatal(Msg("%s: invalid syntax.\n", cmd));
    Molecule* mol = MolOfCommand(line, 0);
    if (!mol) return 0;
    const std::string& mode = line.words[1];
    if (mode == "PTL1") return PotReadCurve(mol, line.word(2), line.word(3));
    if (mode == "FUNC") return PotReadFunc(mol, line.word(2), line.word(3));
    Fatal(Msg("%s: invalid mode, job or format type '%s'", cmd, line.word(1)));
}
