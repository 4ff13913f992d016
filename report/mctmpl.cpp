// Monte-Carlo range templates of the z-matrix parameters and the GED terms.
#include "report/mctmpl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "molecule/atoms.h"
#include "molecule/molecule.h"
#include "molecule/zmatrix.h"
#include "refine/prmstats.h"
#include "report/reportfile.h"

int McTmplGroupCount = 0;

namespace {
// Widening of the z-matrix template in percent, for every family.
constexpr double ZmTmplWidening = 30.0;
// Parameters of one family whose values differ by less than this share a group.
constexpr double ZmTmplSameValue = 1e-6;
// Terms whose r_a, amplitude and correction each differ by less than this share a group.
constexpr double TermTmplSameValue = 1e-4;
// A follower whose bounds differ from its leader's by more than this is flagged.
constexpr double TermTmplSameBound = 1e-5;
// A dihedral range beyond this many degrees is taken as wrapping around 180.
constexpr double DihedralWrapDeg = 320.0;
// Largest magnitude of a bound, a group's reference value and a widening percentage
// the templates compute with: their sums, differences and products stay far below
// the largest double.
constexpr double TmplValueMax = 1e150;

bool Tame(double x)
{
    return std::isfinite(x) && std::fabs(x) <= TmplValueMax;
}

// Values that may be compared by their difference; huge or non-finite ones never equal.
bool Near(double a, double b, double tol)
{
    return Tame(a) && Tame(b) && std::fabs(a - b) < tol;
}

// The bounds, a reference value and the percentage must all be tame.
void CheckRange(const char* job, const std::string& what, double lo, double hi, double ref,
                double percent)
{
    if (Tame(lo) && Tame(hi) && Tame(ref) && Tame(percent)) return;
    Fatal(Msg("%s> Range [%e, %e] of %s cannot be extended by %e%%.", job, lo, hi, what.c_str(),
              percent));
}

// The running range of a quantity, or its current value when it was never varied
// (minimum above maximum, the state after a reset). Returns false in that case.
bool RunningRange(double runMin, double runMax, double value, double& lo, double& hi)
{
    if (std::islessequal(runMin, runMax)) {
        lo = runMin;
        hi = runMax;
        return true;
    }
    lo = hi = value;
    return false;
}

// Grows [lo, hi] by percent in total, half on each side.
void Widen(double lo, double hi, double percent, double& lower, double& upper)
{
    const double e = (hi - lo) * percent / 200.0;
    lower = lo - e;
    upper = hi + e;
}

struct ZmFamilyRow {
    ZmFamily MolZmatrix::*family;
    const char* what;
    bool angular;
    double limit;  // a wider proposal gets " Warning!" (Angstrom or degrees)
};

constexpr ZmFamilyRow ZmRows[] = {
    {&MolZmatrix::cart, "Cartesian", false, 0.02},
    {&MolZmatrix::bond, "bond", false, 0.05},
    {&MolZmatrix::angle, "angle", true, 5.0},
    {&MolZmatrix::dihedral, "dihedral", true, 10.0},
};

std::int64_t FamilyCount(const Molecule& m, const ZmFamily& f)
{
    const MolZmatrix& zm = m.zm;
    if (&f == &zm.cart) return zm.nCart;
    if (&f == &zm.bond) return zm.nBond;
    if (&f == &zm.angle) return zm.nAngle;
    return zm.nDihedral;
}

std::size_t NamedCount(const Molecule& m, const ZmFamily& f)
{
    const std::int64_t n = FamilyCount(m, f);
    return n < 0 ? 0 : std::min(static_cast<std::size_t>(n), f.names.size());
}

// The label of a term: its two atoms' symbols and numbers.
std::string TermLabel(const Molecule& m, const GedTerm& t, std::size_t k)
{
    const auto& atoms = m.atoms;
    if (t.atomI < 0 || t.atomJ < 0 || static_cast<std::size_t>(t.atomI) >= atoms.atomSymbols.size() ||
        static_cast<std::size_t>(t.atomJ) >= atoms.atomSymbols.size())
        Fatal(Msg("PrintJob> Invalid atoms (%ld,%ld) of term %lu of '%s'.",
                  static_cast<long>(t.atomI + 1), static_cast<long>(t.atomJ + 1),
                  static_cast<unsigned long>(k + 1), m.name.c_str()));
    const auto& a = atoms.atomSymbols[static_cast<std::size_t>(t.atomI)];
    const auto& b = atoms.atomSymbols[static_cast<std::size_t>(t.atomJ)];
    const bool twoA = a[1] != ' ' && a[1] != '\0';
    const bool twoB = b[1] != ' ' && b[1] != '\0';
    const long i = static_cast<long>(t.atomI + 1), j = static_cast<long>(t.atomJ + 1);
    char text[80];
    if (!twoA && !twoB)
        std::snprintf(text, sizeof text, "%c%ld   %c%ld", a[0], i, b[0], j);
    else if (!twoA)
        std::snprintf(text, sizeof text, "%c%ld   %c%c%ld", a[0], i, b[0], b[1], j);
    else if (!twoB)
        std::snprintf(text, sizeof text, "%c%c%ld  %c%ld", a[0], a[1], i, b[0], j);
    else
        std::snprintf(text, sizeof text, "%c%c%ld  %c%c%ld", a[0], a[1], i, b[0], b[1], j);
    return text;
}

// l times the amplitude factor; a product beyond the template's range ends the run.
double TermAmpl(const GedTerm& t, const std::string& label, const char* job)
{
    CheckRange(job, "term " + label, t.ampl, t.amplFactor, 0.0, 0.0);
    return t.ampl * t.amplFactor;
}

void TermTemplate(Molecule* mol, bool ampl)
{
    if (!mol) return;
    Molecule& m = *mol;
    if (!(m.atoms.geomFlags & GeomAtomsMade) || m.atoms.atomSymbols.empty() ||
        !(m.terms.termFlags & TermsMade) || m.atoms.realAtomCount < 2)
        return;
    const char* job = ampl ? "AMPLMCTMPL" : "CORRMCTMPL";
    const std::int64_t n = m.atoms.realAtomCount;
    const std::size_t count =
        std::min(static_cast<std::size_t>(n * (n - 1) / 2), m.terms.terms.size());
    const double percent = ampl ? Cfg.MCAmplTmplExr : Cfg.MCCorrTmplExr;

    std::FILE* out = ReportFile();
    const std::string rule = " " + std::string(45, '-') + "\n";
    std::fprintf(out, " \n");
    std::fprintf(out, ampl ? " %s> Template for TERMSMC (amplitudes):\n"
                           : " %s> Template for TERMSMC (corrections):\n",
                 m.name.c_str());
    std::fprintf(out, " Ranges are extended by %.1f%%\n", percent);
    std::fputs(rule.c_str(), out);
    std::fputs(" A1  A2       MC group      Min         Max   \n", out);
    std::fputs(rule.c_str(), out);

    std::vector<int> group(count, 0);
    std::vector<double> lowers(count, 0.0), uppers(count, 0.0), amps(count, 0.0);
    for (std::size_t k = 0; k < count; k++) {
        const GedTerm& t = m.terms.terms[k];
        const std::string label = TermLabel(m, t, k);
        amps[k] = TermAmpl(t, label, job);
        // The first earlier term of the same r_a, amplitude and correction leads.
        std::size_t lead = k;
        for (std::size_t j = 0; j < k; j++) {
            const GedTerm& u = m.terms.terms[j];
            if (Near(t.ra, u.ra, TermTmplSameValue) && Near(amps[k], amps[j], TermTmplSameValue) &&
                Near(t.corr, u.corr, TermTmplSameValue)) {
                lead = j;
                break;
            }
        }
        group[k] = lead < k ? group[lead] : ++McTmplGroupCount;

        double lo = 0.0, hi = 0.0, base = 0.0;
        std::string note;
        const bool varied = ampl ? RunningRange(t.amplStatMin, t.amplStatMax, amps[k], lo, hi)
                                 : RunningRange(t.corrStatMin, t.corrStatMax, t.corr, lo, hi);
        if (ampl && varied && t.amplGroup > 0 && PrmStatGroupFind(t.amplGroup, base)) {
            CheckRange(job, "term " + label, lo, hi, base, percent);
            if (Cfg.GedVarAmplScale) {
                lo *= base;
                hi *= base;
            } else {
                lo += base;
                hi += base;
            }
            note = "RG=" + std::to_string(t.amplGroup);
        }
        CheckRange(job, "term " + label, lo, hi, 0.0, percent);
        Widen(lo, hi, percent, lowers[k], uppers[k]);
        const double d = uppers[k] - lowers[k];
        std::fprintf(out, " %-12s   %4d   %10.6f   %10.6f   ", label.c_str(), group[k], lowers[k],
                     uppers[k]);
        std::fprintf(out, " d=%f", d);
        const double sum = uppers[k] + lowers[k];
        if (ampl ? d > 0.05 * sum : d > 0.1 * std::fabs(sum)) std::fputs(" WarnD!", out);
        if (lead < k && (std::fabs(lowers[k] - lowers[lead]) > TermTmplSameBound ||
                         std::fabs(uppers[k] - uppers[lead]) > TermTmplSameBound))
            std::fputs(" WarnG!", out);
        if (ampl) std::fprintf(out, " %s", note.c_str());
        std::fputs("\n", out);
    }
    std::fputs(rule.c_str(), out);
    std::fprintf(out, " \n");
    std::fflush(out);
}
} // namespace

void PrintZmMcTemplate(Molecule* mol)
{
    if (!mol) return;
    Molecule& m = *mol;
    if (!(m.zm.zmFlags & ZmMade) || !(m.atoms.geomFlags & GeomAtomsMade)) return;
    const char* job = "ZMATMCTMPL";
    std::size_t t = 0;
    for (const ZmFamilyRow& r : ZmRows) {
        const ZmFamily& f = m.zm.*r.family;
        for (std::size_t i = 0; i < NamedCount(m, f); i++) t = std::max(t, f.names[i].size());
    }
    const int width = static_cast<int>(t);

    std::FILE* out = ReportFile();
    const std::string rule = " " + std::string(55, '-') + "\n";
    const double P = ZmTmplWidening;
    std::fprintf(out, " \n");
    std::fprintf(out, " %s> Template for ZMATMC.\n", m.name.c_str());
    std::fprintf(out, " Ranges are extended by: %.1f%% Crt, %.1f%% R, %.1f%% Ang, %.1f%% F\n", P, P,
                 P, P);
    std::fputs(rule.c_str(), out);
    if (t > 5) std::fputs(std::string(t - 5, ' ').c_str(), out);
    std::fputs(" Name |    MC Group    |      Min     |      Max     \n", out);
    std::fputs(rule.c_str(), out);

    for (const ZmFamilyRow& r : ZmRows) {
        const ZmFamily& f = m.zm.*r.family;
        const std::size_t n = NamedCount(m, f);
        std::vector<int> group(n, 0);
        for (std::size_t i = 0; i < n; i++) {
            const std::string& name = f.names[i];
            if (name.empty()) continue;
            const double v = f.values[i];
            std::size_t lead = i;
            for (std::size_t j = 0; j < i; j++)
                if (!f.names[j].empty() && Near(v, f.values[j], ZmTmplSameValue)) {
                    lead = j;
                    break;
                }
            group[i] = lead < i ? group[lead] : ++McTmplGroupCount;

            double lo = 0.0, hi = 0.0, base = 0.0;
            std::string note;
            const std::string what = std::string(r.what) + " '" + name + "'";
            const bool varied = RunningRange(f.runMin[i], f.runMax[i], v, lo, hi);
            const std::int64_t g = f.groups[i];
            if (varied && g > 0 && PrmStatGroupFind(g, base)) {
                CheckRange(job, what, lo, hi, base, P);
                lo += base;
                hi += base;
                note = "RG=" + std::to_string(g);
            }
            CheckRange(job, what, lo, hi, 0.0, P);
            if (r.angular) {
                lo *= DegPerRad;
                hi *= DegPerRad;
            }
            double lower = 0.0, upper = 0.0;
            bool wrapped = false;
            if (&f == &m.zm.dihedral && hi - lo > DihedralWrapDeg) {
                // A range over almost the full circle is the short way round 180 degrees.
                const double e = (lo + 360.0 - hi) * P / 200.0;
                lower = hi - e;
                upper = lo + 360.0 + e;
                wrapped = true;
            } else {
                Widen(lo, hi, P, lower, upper);
            }
            const double d = upper - lower;
            std::fprintf(out, " %*s", width, name.c_str());
            std::fprintf(out, "     %4d       % 14.9f  % 14.9f   ", group[i], lower, upper);
            std::fprintf(out, " d=%f", d);
            if (wrapped) std::fputs(" Corrected!", out);
            if (d > r.limit) std::fputs(" Warning!", out);
            std::fprintf(out, " %s\n", note.c_str());
        }
    }
    std::fputs(rule.c_str(), out);
    std::fprintf(out, " \n");
    std::fflush(out);
}

void PrintAmplMcTemplate(Molecule* mol)
{
    TermTemplate(mol, true);
}

void PrintCorrMcTemplate(Molecule* mol)
{
    TermTemplate(mol, false);
}
