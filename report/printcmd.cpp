// The PRINT, PLOT and DEBUG commands.
#include "report/printcmd.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "intensity/datasets.h"
#include "molecule/amplindex.h"
#include "molecule/atoms.h"
#include "molecule/gedterms.h"
#include "molecule/geometry.h"
#include "molecule/molecule.h"
#include "molecule/zmatrix.h"
#include "molecule/zmxyz.h"
#include "numerics/divcheck.h"
#include "numerics/machar.h"
#include "refine/depesd.h"
#include "report/printjob.h"

namespace {
// One keyword and the code it selects; each table ends with an empty entry whose null word stops
// Lookup and the word lists.
struct WordCode {
    const char* word;
    int code;
};

// Reports of one molecule, or of every molecule tree with the word all.
constexpr WordCode MolReports[] = {
    {"XYZ", 1}, {"PARAMS", 4}, {"ZMPARAMS", 4}, {"GF", 5}, {"VORNZM", 8}, {"ZMATRIX", 8},
    {"POTENTIAL", 10}, {"RSORTU", 14}, {"FULLIAT", 17}, {"TERMS", 19}, {"ALLGEOM", 20},
    {"F3CBLOCKS", 22}, {"F2CMATRIX", 23}, {"SYMMETRY", 24}, {"XYZERR", 25}, {"F2CSHRINK", 26},
    {"ROTCONST", 27}, {"ROTCONSTS", 27}, {"SYMCOORDS", 29}, {"GRAPHTERMS", 30},
    {"F2CGAMESS", 32}, {"KURMINPXYZ", 33}, {"KURMINPINT", 34}, {"GEOMFUNCW1", 36},
    {"GEOMFUNCW2", 37}, {"ZMATMCTMPL", 38}, {"AMPLMCTMPL", 39}, {"CORRMCTMPL", 40}, {"MOL", 41},
    {"XMOL", 42}, {"VMODMC", 44}, {"F3NIDXLIST", 46}, {"RESTRGEOM", 47}, {"CZMTMPL", 48},
    {"MYGEOMSTAT", 49}, {"ATPSFAC", 51}, {},
};

// Reports of the whole run.
constexpr WordCode RunReports[] = {
    {"INFO", 7}, {"IMGINFO", 15}, {"COMPINFO", 16}, {"STDPARAMS", 18}, {"SECTOR", 21},
    {"REGSEC", 28}, {"RESPFUNC", 31}, {"PENTOLO", 35}, {},
};

// Reports over an optional list of curves.
constexpr WordCode CurveReports[] = {{"RFACTOR", 50}, {"DSMSPOINCARE", 43}, {}};

// PrintTypeFlags ORs these codes together, so one PRINT line may name several data types at once.
constexpr WordCode DataTypes[] = {
    {"INT", ColInt}, {"BGL", ColBgl}, {"SMS", ColSms}, {"TSMS", ColTsms}, {"DSMS", ColDsms},
    {"RINT", ColRint}, {"SEC", ColSec}, {"IAT", ColIat}, {"INTS", ColInts}, {"SMSS", ColSmss},
    {"RBGL", ColRbgl}, {"IR", ColIr}, {"TINT", ColTint}, {"LINT", ColLint}, {"LBGL", ColLbgl},
    {"DINT", ColDint}, {},
};

// Geometry values printed by the command itself, by their quantity code.
constexpr WordCode GeomQueries[] = {
    {"BOND", DepDistance}, {"DIST", DepDistance}, {"DISTANCE", DepDistance},
    {"ANGLE", DepAngle},   {"ANG", DepAngle},     {"TORSION", DepTorsion},
    {"TORS", DepTorsion},  {"OOP", DepOop},       {},
};

// Reports of PLOT; POTENTIAL names a molecule, as the molecule reports of PRINT do.
constexpr WordCode PlotReports[] = {{"SMS", PlotSms}, {"POTENTIAL", PlotPotential}, {}};

// Linear scan with an exact, case-sensitive match; the first matching entry wins, and null is
// returned when the word is absent. The table must end with a null word.
const WordCode* Lookup(const WordCode* table, const char* word)
{
    for (const WordCode* w = table; w->word; w++)
        if (!std::strcmp(w->word, word)) return w;
    return nullptr;
}

// The molecule named after the mode word, or null after the warning; "all" is
// reported through *all.
Molecule* FindNamed(const InpLine& line, bool& all)
{
    const char* cmd = line.name.c_str();
    // The mode word alone is an error that ends the run, unlike an unknown molecule name, which
    // only warns.
    if (line.nword() < 2) Fatal(Msg("%s=%s: molecule is not defined.", cmd, line.word(0)));
    all = false;
    // The molecule lookup comes first, so a molecule actually named "all" is chosen over the
    // keyword.
    if (Molecule* m = MolFind(nullptr, line.word(1))) return m;
    if (line.words[1] == "all") {
        all = true;
        return nullptr;
    }
    // An unknown name returns null with all false, so the caller does nothing more.
    LogMsg("%s=%s: Warning, invalid name of molecule '%s' !\n", cmd, line.word(0), line.word(1));
    return nullptr;
}

// Distances, angles, torsions and out-of-plane angles of chosen atoms.
void GeomQuery(const InpLine& line, int dep)
{
    // Distance takes 2 atoms, angle 3, and torsion and OOP 4 each.
    const int atoms = dep == DepDistance ? 2 : (dep == DepAngle ? 3 : 4);
    const char* cmd = line.name.c_str();
    if (line.nword() < 2) Fatal(Msg("%s=%s: molecule is not defined.", cmd, line.word(0)));
    Molecule* m = MolFind(nullptr, line.word(1));
    if (!m) {
        LogMsg("%s=%s: Warning, invalid name of molecule '%s' !\n", cmd, line.word(0),
               line.word(1));
        return;
    }
    const char* w0 = line.word(0);
    const char* w1 = line.word(1);
    if (!(m->atoms.geomFlags & GeomXyzValid))
        Fatal(Msg("%s=%s: Cartesian coordinates are not ready for %s", cmd, w0, m->name.c_str()));
    // The count of integers must match exactly; extra atom numbers are refused as well as missing
    // ones.
    if (line.nint() != atoms)
        Fatal(Msg("%s=%s,%s: invalid number of atoms, must be %d\n", cmd, w0, w1, atoms));
    // Atom numbers are 1-based and are checked against atomCount before being converted to indices
    // below.
    for (long a : line.ints)
        if (a < 1 || a > m->atoms.atomCount)
            Fatal(Msg("%s=%s,%s: invalid atom number [%ld]\n", cmd, w0, w1, a));
    // The coordinates follow the z-matrix parameters as they are now.
    MolXyzRefreshAll(*m);

    // The indices become 0-based; k and l stay -1 when the quantity uses fewer atoms.
    const int i = static_cast<int>(line.ints[0]) - 1;
    const int j = static_cast<int>(line.ints[1]) - 1;
    const int k = atoms > 2 ? static_cast<int>(line.ints[2]) - 1 : -1;
    const int l = atoms > 3 ? static_cast<int>(line.ints[3]) - 1 : -1;
    const double f = Cfg.PrintEsdFactor;
    // MinDepPrmEsd runs three times, with the mode 1, 0 and -1 in that order; only the result of
    // the middle call is kept as sigma.
    MinDepPrmEsd(1, dep, m, i, j, k, l);
    const double sigma = MinDepPrmEsd(0, dep, m, i, j, k, l);
    MinDepPrmEsd(-1, dep, m, i, j, k, l);

    switch (dep) {
    case DepDistance: {
        // Uses the Cartesian coordinates just refreshed from the z-matrix.
        const double rc = MolDist(i, j, *m);
        // r_g divides by r_c: coinciding atoms have no distance to report.
        if (rc <= MathInfo.xmin)
            Fatal(Msg("%s=%s,%s: atoms %ld and %ld coincide (r_c=%e)\n", cmd, w0, w1, line.ints[0],
                      line.ints[1], rc));
        double ampl = 0.0, corr = 0.0;
        // A dummy atom belongs to no GED term.
        if ((m->terms.termFlags & TermsAmplReady) && !MolIsDummyAtom(m, i) &&
            !MolIsDummyAtom(m, j)) {
            // Amplitude and correction stay 0 unless the terms' amplitudes are ready and neither
            // atom is a dummy, so r_a and r_g then equal r_c.
            ampl = MolTermAmpl(m, j, i);
            corr = MolTermCorr(m, j, i);
        }
        // An amplitude or correction that the readers accept may still carry r_a or
        // r_g = r_a + l^2/r_c beyond the range of doubles.
        const auto invalid = [&](const char* what, double value) {
            Fatal(Msg("%s=%s,%s: invalid %s (%e) of atoms %ld and %ld\n", cmd, w0, w1, what, value,
                      line.ints[0], line.ints[1]));
        };
        // Each step is checked for overflow before it is computed; for example r_c=1.5, correction
        // 0.002 and amplitude 0.05 give r_a=1.498, l^2=0.0025 and r_g=1.498+0.0025/1.5, about
        // 1.499667.
        if (SumOverflows(rc, -corr)) invalid("distance correction", corr);
        const double ra = rc - corr;
        if (ProdOverflows(ampl, ampl)) invalid("amplitude", ampl);
        const double l2 = ampl * ampl;
        if (QuotOverflows(l2, rc) || SumOverflows(ra, l2 / rc)) invalid("amplitude", ampl);
        const double rg = ra + l2 / rc;
        LogMsg("%s> Distance(%ld,%ld): r_c=%.10f  r_a=%.10f  r_g=%.10f  (%.1fsigma=%.2e)\n", w1,
               line.ints[0], line.ints[1], rc, ra, rg, f, sigma * f);
        break;
    }
    case DepAngle:
        // The angle and its sigma are in radians and are shown in degrees; sigma is also scaled by
        // PrintEsdFactor.
        LogMsg("%s> Angle(%ld,%ld,%ld): %.10f (%.1fsigma=%.2e)\n", w1, line.ints[0], line.ints[1],
               line.ints[2], MolAngle(i, j, k, *m) * DegPerRad, f, sigma * DegPerRad * f);
        break;
    case DepTorsion:
        LogMsg("%s> Torsion(%ld,%ld,%ld,%ld): %.10f (%.1fsigma=%.2e)\n", w1, line.ints[0],
               line.ints[1], line.ints[2], line.ints[3], MolTorsion(i, j, k, l, *m) * DegPerRad, f,
               sigma * DegPerRad * f);
        break;
    // The remaining code is DepOop, the only other code that GeomQueries hands over.
    default:
        LogMsg("%s> Oop(%ld,%ld,%ld,%ld): %.10f (%.1fsigma=%.2e)\n", w1, line.ints[0],
               line.ints[1], line.ints[2], line.ints[3], MolOop(i, j, k, l, *m) * DegPerRad, f,
               sigma * DegPerRad * f);
        break;
    }
}
} // namespace

// Every word on the line, including the first, must be a data type; any other word ends the run.
unsigned PrintTypeFlags(const InpLine& line)
{
    unsigned flags = 0;
    for (const std::string& w : line.words) {
        const WordCode* t = Lookup(DataTypes, w.c_str());
        if (!t) Fatal(Msg("Invalid data type for printing: '%s'", w.c_str()));
        flags |= static_cast<unsigned>(t->code);
    }
    return flags;
}

// The word is tried against the molecule, run, curve, data-type and geometry tables in that order,
// so a word listed in more than one table goes to the first.
int PrintCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() < 1) Fatal(Msg("%s: what to print?", cmd));
    const char* w0 = line.word(0);
    if (const WordCode* r = Lookup(MolReports, w0)) {
        bool all = false;
        // A molecule report goes to the named molecule or, with "all", to the whole molecule tree;
        // an unknown name prints nothing and still returns 0.
        if (Molecule* m = FindNamed(line, all))
            PrintJob(r->code, m, 0, &line);
        else if (all)
            PrintJobTree(r->code, nullptr, 0, nullptr);
        return 0;
    }
    if (const WordCode* r = Lookup(RunReports, w0)) {
        PrintJob(r->code, nullptr, 0, &line);
        return 0;
    }
    if (const WordCode* r = Lookup(CurveReports, w0)) {
        // Curve ranges are checked only when the line gives some; without any, the report covers
        // whatever PrintJob chooses.
        if (line.nrange() > 0) CheckDataSets(line.nrange(), line.ranges.data(), 1, 1, line);
        PrintJob(r->code, nullptr, 0, &line);
        return 0;
    }
    if (Lookup(DataTypes, w0)) {
        if (line.nrange() > 0) CheckDataSets(line.nrange(), line.ranges.data(), 1, 1, line);
        // The curves are printed with the OR of all data types named on the line.
        PrintJob(PrintCurves, nullptr, PrintTypeFlags(line), &line);
        return 0;
    }
    if (const WordCode* g = Lookup(GeomQueries, w0)) {
        GeomQuery(line, g->code);
        return 0;
    }
    Fatal(Msg("%s: unknown type of info for printing: %s", cmd, w0));
}

int PlotCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() < 1) Fatal(Msg("%s: what to plot?\n", cmd));
    const WordCode* r = Lookup(PlotReports, line.word(0));
    // SMS plots every curve and needs no molecule, so any words after it are ignored.
    if (r && r->code == PlotSms) {
        PlotJob(PlotSms, nullptr);
        return 0;
    }
    if (r) {
        bool all = false;
        // POTENTIAL names a molecule, or "all" for the tree, just as the molecule reports of PRINT
        // do.
        if (Molecule* m = FindNamed(line, all))
            PlotJob(r->code, m);
        else if (all)
            PlotJobTree(r->code, nullptr);
        return 0;
    }
    Fatal(Msg("%s: unknown type of info for plotting: %s", cmd, line.word(0)));
}

// The input line is ignored; DEBUG only prints the greeting.
int DebugCommand(const InpLine&)
{
    DebugGreeting();
    return 0;
}

std::vector<std::string> PrintWords()
{
    std::vector<std::string> words;
    // Collects the words of every PRINT table in table order; the PLOT words are kept separate in
    // PlotWords.
    for (const WordCode* table : {MolReports, RunReports, CurveReports, DataTypes, GeomQueries})
        for (const WordCode* w = table; w->word; w++) words.emplace_back(w->word);
    return words;
}

std::vector<std::string> PlotWords()
{
    std::vector<std::string> words;
    for (const WordCode* w = PlotReports; w->word; w++) words.emplace_back(w->word);
    return words;
}
