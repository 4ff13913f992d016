// The merge of read term records: units of the asymmetry column under both term
// models, plausibility warnings, the checks against the molecule, and the averaging
// of terms that the point group makes equivalent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../molecule/zmtest.h"
#include "core/parser.h"
#include "molecule/molprm.h"
#include "molecule/pointgroups.h"
#include "molecule/symmetry.h"
#include "molecule/symsearch.h"
#include "molecule/xyzfield.h"
#include "molecule/zmcmd.h"
#include "run/base.h"
#include "vibration/termmerge.h"
#include "vibration/termread.h"

namespace {
class TermMerge : public testing::Test {
protected:
    static void SetUpTestSuite() { InitPointGroupTables(); }
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};

constexpr const char* TermmergeWaterZm = "O\nH 1 roh\nH 1 roh 2 ahoh\nroh 0.9572\nahoh 104.52\n";

// Water from its z-matrix, its point group determined when asked; the log emptied.
Molecule& TermmergeWater(bool symmetry)
{
    Molecule& m = ZmMolecule("H2O");
    EXPECT_EQ(ZmFromText(m, TermmergeWaterZm), 0);
    if (symmetry) SymDetermine(&m);
    TakeLog();
    return m;
}

struct Rec {
    const char* i;  // symbol of atom i, one or two characters
    long a;         // atom i from 1
    const char* j;
    long b;
    double ra, l, corr, asym;
};

// Scratch records and symbols as the readers hand them over.
struct TermmergeInput {
    std::vector<GedTerm> recs;
    TermSymbols sym;
    explicit TermmergeInput(const std::vector<Rec>& rs)
    {
        for (const Rec& r : rs) {
            GedTerm t;
            t.termWord0 = 1;
            t.atomI = r.a - 1;
            t.atomJ = r.b - 1;
            t.ra = r.ra;
            t.ampl = r.l;
            t.corr = r.corr;
            t.asym = r.asym;
            t.raGroup = t.amplGroup = -1;
            recs.push_back(t);
            sym.i1.push_back(r.i[0]);
            sym.i2.push_back(r.i[1] ? r.i[1] : ' ');
            sym.j1.push_back(r.j[0]);
            sym.j2.push_back(r.j[1] ? r.j[1] : ' ');
        }
    }
};

int Merge(Molecule& m, const std::vector<Rec>& rs, int aunits = 0,
          const std::vector<RenumPair>& pairs = {})
{
    TermmergeInput in(rs);
    return UpdEdTerms(&m, in.recs, in.sym, pairs, aunits);
}

std::vector<Rec> WaterRecs(double ra1, double ra2, double corr1 = 0.001, double corr2 = 0.001)
{
    return {{"O", 1, "H", 2, ra1, 0.068, corr1, 0.0},
            {"O", 1, "H", 3, ra2, 0.068, corr2, 0.0},
            {"H", 2, "H", 3, 1.51, 0.11, 0.003, 0.0}};
}
} // namespace

TEST_F(TermMerge, AsymmetryUnits)
{
    // (model, unit, read value, amplitude) -> stored value. Asym: kappa in A^3 from
    // kappa in pm^3 (1e-6), from 6 kappa in pm^3, from a Morse a (kappa = a l^4 / 6);
    // Morse: a = 6 kappa / l^4 (Bartell's relation of the Morse parameter and the
    // cubic constant).
    struct Case {
        int model, unit;
        double v, l, stored;
        const char* warning;
    };
    const std::string w1 =
        "  Warning, input asymmetry parameters will be converted to Morse parameters!\n";
    const std::string w2 =
        "  Warning, input Morse parameters will be converted to asymmetry parameters!\n";
    const Case cases[] = {
        {1, 0, 12.0, 0.1, 12.0, ""},
        {2, 0, 12.0, 0.1, 12.0, ""},
        {1, AUnitsKA3, 1e-5, 0.1, 1e-5, ""},
        {1, AUnitsKpm3, 12.0, 0.1, 1.2e-5, ""},
        {1, AUnitsC3pm3, 6.0, 0.1, 1e-6, ""},
        {1, AUnitsMoAm1, 2.0, 0.1, 2.0 * 1e-4 / 6.0, w2.c_str()},
        {2, AUnitsKA3, 1e-5, 0.1, 0.6, w1.c_str()},
        {2, AUnitsKpm3, 10.0, 0.1, 0.6, w1.c_str()},
        {2, AUnitsC3pm3, 60.0, 0.1, 0.6, w1.c_str()},
        {2, AUnitsMoAm1, 2.0, 0.1, 2.0, ""},
    };
    for (const Case& c : cases) {
        Molecule& m = ZmMolecule("CO");
        Cfg.ImolAnhTermModel = c.model;
        TakeLog();
        ASSERT_EQ(Merge(m, {{"C", 1, "O", 2, 1.13, c.l, 0.0, c.v}}, c.unit), 0);
        EXPECT_NEAR(m.terms.terms[0].asym, c.stored, 1e-15 * std::fabs(c.stored))
            << c.model << " " << c.unit;
        EXPECT_EQ(TakeLog().substr(0, std::string(c.warning).size()), c.warning);
    }
    // The warning comes once, also without records.
    Molecule& m = ZmMolecule("CO");
    Cfg.ImolAnhTermModel = 2;
    TakeLog();
    EXPECT_EQ(Merge(m, {}, AUnitsKpm3), 4);
    EXPECT_EQ(TakeLog(), w1 + "   Invalid numeration of atoms.\n");
}

TEST_F(TermMerge, ConversionFailuresEndTheRun)
{
    Molecule& m = ZmMolecule("CO");
    Cfg.ImolAnhTermModel = 2;
    EXPECT_EXIT(Merge(m, {{"C", 1, "O", 2, 1.13, 0.0, 0.0, 1e-5}}, AUnitsKA3),
                testing::ExitedWithCode(1), Literal("  Zero amplitude in term 1!"));
    // l^4 of 1e-100 is no double; the quotient is out of range all the same.
    EXPECT_EXIT(
        Merge(m, {{"C", 1, "O", 2, 1.13, 1e-100, 0.0, 1.0}}, AUnitsKA3), testing::ExitedWithCode(1),
        "UpdEdTerms> Asymmetry parameter 1.000000e\\+00 of term 1 with amplitude 1.000000e-100 cannot be");
    Cfg.ImolAnhTermModel = 1;
    EXPECT_EXIT(Merge(m, {{"C", 1, "O", 2, 1.13, 1e100, 0.0, 1.0}}, AUnitsMoAm1),
                testing::ExitedWithCode(1), "cannot be converted");
    // Tiny results stay (they underflow quietly), large amplitudes convert exactly.
    ASSERT_EQ(Merge(m, {{"C", 1, "O", 2, 1.13, 1e-100, 0.0, 1.0}}, AUnitsMoAm1), 0);
    EXPECT_EQ(m.terms.terms[0].asym, 0.0);
    Cfg.ImolAnhTermModel = 3;
    EXPECT_EXIT(Merge(m, {}, AUnitsKA3), testing::ExitedWithCode(1),
                "Unknown setting of ImolAnhTermModel");
    Cfg.ImolAnhTermModel = 1;
    EXPECT_EXIT(Merge(m, {}, 5), testing::ExitedWithCode(1), "Unknown a-Units");
}

TEST_F(TermMerge, StrangeValuesWarn)
{
    Molecule& m = ZmMolecule("CO");
    ASSERT_EQ(Merge(m, {{"C", 1, "O", 2, 1.13, 0.01, -11.0, 2e-4}}), 0);
    EXPECT_EQ(TakeLog(),
              "  Warning, strange value 0.010000 for the amplitude in term 1!\n"
              "  Warning, strange value -11.000000 for the correction in term 1!\n"
              "  Warning, strange value 0.000200 for the asymmetry parameter in term 1!\n");
    Cfg.ImolAnhTermModel = 2;
    MolFree(&m);
    Molecule& co = ZmMolecule("CO");
    ASSERT_EQ(Merge(co, {{"C", 1, "O", 2, 1.13, 0.04, 0.0, 11.0}}), 0);
    EXPECT_EQ(TakeLog(), "  Warning, strange value 11.000000 for the Morse parameter in term 1!\n");
}

TEST_F(TermMerge, ChecksAgainstTheMolecule)
{
    Cfg.GvibSymmInput = 0;  // the symmetric averaging has a test of its own
    Molecule& m = TermmergeWater(false);
    // All records are tested before the result; nothing is stored.
    EXPECT_EQ(Merge(m, {{"O", 1, "H", 4, 0.9, 0.07, 0.0, 0.0},
                        {"O", 1, "O", 1, 0.9, 0.07, 0.0, 0.0},
                        {"H", 2, "C", 3, 1.5, 0.1, 0.0, 0.0}}),
              2);
    EXPECT_EQ(TakeLog(), "   Atom number (4) incorrect.\n"
                         "   Atom pair (1-1) incorrect.\n"
                         "   Atom 3 type (C ) incorrect.\n");
    EXPECT_FALSE(m.terms.termFlags & TermsMade);
    EXPECT_EQ(Merge(m, {{"O", 1, "H", 2, 0.9, 0.07, 0.0, 0.0}}), 1);
    EXPECT_EQ(TakeLog(), "   Incorrect number of terms. Expected 3, but found 1. \n");

    // Renumbering comes first: the field's atom 3 is an oxygen.
    ASSERT_EQ(Merge(m,
                    {{"O", 3, "H", 2, 0.95, 0.07, 0.0, 0.0},
                     {"O", 3, "H", 1, 0.96, 0.07, 0.0, 0.0},
                     {"H", 1, "H", 2, 1.5, 0.1, 0.0, 0.0}},
                    0, {{2, 0}, {0, 2}}),
              0);
    EXPECT_EQ(TakeLog(), "   Perfom atom renumeration.... Ok\n");
    EXPECT_EQ(m.terms.terms[1].atomJ, 2);

    // Into the existing array: pairs in either order, the stored order kept, the
    // groups kept unless given; a pair the array lacks stops the merge there.
    TermmergeInput in({{"H", 2, "O", 1, 0.97, 0.08, 0.01, 0.0}, {"H", 3, "H", 2, 1.52, 0.12, 0.0, 0.0}});
    m.terms.terms[0].amplGroup = 4;
    in.recs[1].amplGroup = 7;
    EXPECT_EQ(UpdEdTerms(&m, in.recs, in.sym, {}, 0), 1);  // two records for three pairs
    TakeLog();
    GedTerm third = in.recs[0];
    third.atomI = 2;
    third.atomJ = 0;
    in.recs.push_back(third);
    in.sym.i1.push_back('H');
    in.sym.i2.push_back(' ');
    in.sym.j1.push_back('O');
    in.sym.j2.push_back(' ');
    ASSERT_EQ(UpdEdTerms(&m, in.recs, in.sym, {}, 0), 0);
    EXPECT_EQ(m.terms.terms[0].atomI, 0);
    EXPECT_EQ(m.terms.terms[0].atomJ, 1);
    EXPECT_EQ(m.terms.terms[0].ra, 0.97);
    EXPECT_EQ(m.terms.terms[0].amplGroup, 4);
    EXPECT_EQ(m.terms.terms[2].amplGroup, 7);

    m.terms.terms[2].atomI = 0;  // the pair H2-H3 is gone
    EXPECT_EQ(UpdEdTerms(&m, in.recs, in.sym, {}, 0), 3);
    EXPECT_EQ(TakeLog(), "   Cannot find pair (3-2) in the list of terms.\n");
}

TEST_F(TermMerge, Symmetrization)
{
    struct Case {
        double ra1, ra2, corr1, corr2;
        double ra, corr;  // both O-H terms afterwards
        std::string log;  // after the first two lines
        std::string stdoutText;
    };
    const std::string head =
        "  Symmetrizing parameters of terms.\n   2 group(s) of symmetrically-equivalent terms.\n";
    const Case cases[] = {
        // 1.40 and 1.50 deviate by 0.05/1.45 = 3.4 % from their mean: no warning.
        {1.40, 1.50, 0.001, 0.001, 1.45, 0.001,
         "   Most unsymmetrical r_a=1.400000e+00 vs. average=1.450000e+00 (term 1: 1...2) [3.4% difference]\n",
         "3.448276e-02\n"},
        // 1.40 and 1.60: 6.7 %, a warning for each.
        {1.40, 1.60, 0.001, 0.001, 1.50, 0.001,
         " Warning! Term 1 (Sg=1) (1...2): r_a is too unsymmetric, 1.400000 (1.500000 avg)\n"
         " Warning! Term 2 (Sg=1) (1...3): r_a is too unsymmetric, 1.600000 (1.500000 avg)\n"
         "   Most unsymmetrical r_a=1.400000e+00 vs. average=1.500000e+00 (term 1: 1...2) [6.7% difference]\n",
         "6.666667e-02\n"},
        // Corrections of opposite sign average to 0 and are left as they are.
        {0.96, 0.96, 0.001, -0.001, 0.96, 0.0, "", ""},
    };
    // The point group found by an earlier determination (as PRINT SYMMETRY leaves it)
    // or by the merge itself: the same terms and the same log.
    for (const Case& c : cases) {
        for (bool before : {true, false}) {
            Molecule& m = TermmergeWater(before);
            testing::internal::CaptureStdout();
            ASSERT_EQ(Merge(m, WaterRecs(c.ra1, c.ra2, c.corr1, c.corr2)), 0);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.stdoutText);
            EXPECT_EQ(TakeLog(), head + c.log) << before;
            EXPECT_NEAR(m.terms.terms[0].ra, c.ra, 1e-15);
            EXPECT_NEAR(m.terms.terms[1].ra, c.ra, 1e-15);
            if (c.corr != 0.0) {
                EXPECT_NEAR(m.terms.terms[1].corr, c.corr, 1e-15);
            } else {
                EXPECT_EQ(m.terms.terms[0].corr, c.corr1);
                EXPECT_EQ(m.terms.terms[1].corr, c.corr2);
            }
            EXPECT_EQ(m.terms.terms[2].ra, 1.51);
        }
    }

    // The debug tables show the terms with their groups before and after.
    Molecule& m = TermmergeWater(true);
    Cfg.debug = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(Merge(m, WaterRecs(0.95, 0.97)), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "1.041667e-02\n");
    const std::string log = TakeLog();
    EXPECT_NE(log.find("   Unsymmetrized terms:\n"
                       "     1    1    2  0.950000  0.068000  1.000000  0.001000  0.000000    1\n"
                       "     2    1    3  0.970000  0.068000  1.000000  0.001000  0.000000    1\n"
                       "     3    2    3  1.510000  0.110000  1.000000  0.003000  0.000000    2\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("   Symmetrized terms:\n"
                       "     1    1    2  0.960000  0.068000  1.000000  0.001000  0.000000    1\n"),
              std::string::npos)
        << log;

    // With GvibSymmInput 0, or for a molecule that the symmetry search cannot take,
    // nothing is averaged or logged and the run goes on: without coordinates (the
    // terms make the atoms) and with two H atoms at one place.
    for (int pass = 0; pass < 3; pass++) {
        Cfg.debug = 0;
        Cfg.GvibSymmInput = pass == 0 ? 0 : 1;
        Molecule* w = nullptr;
        if (pass == 2) {
            w = &ZmMolecule("H2O");
        } else {
            w = &TermmergeWater(false);
            if (pass == 1) {
                w->atoms.x[2] = w->atoms.x[1];
                w->atoms.y[2] = w->atoms.y[1];
                w->atoms.z[2] = w->atoms.z[1];
            }
        }
        ASSERT_EQ(Merge(*w, WaterRecs(1.40, 1.60)), 0);
        EXPECT_EQ(TakeLog(), "") << pass;
        EXPECT_EQ(w->terms.terms[0].ra, 1.40) << pass;
        EXPECT_TRUE(w->sym.primary.empty()) << pass;
    }
}

// The terms are made equal by the group of the geometry as it stands. Water read
// symmetric gets its O-H amplitudes 0.068 and 0.070 made equal; after SET makes one
// bond longer, the next merge keeps them apart, whether or not a determination (as
// PRINT SYMMETRY makes) ran before or after the SET; coordinates made symmetric again
// (as MOLXYZ writes them) make them equal again.
TEST_F(TermMerge, GroupOfTheGeometryAsItStands)
{
    const std::vector<Rec> recs = {{"O", 1, "H", 2, 0.9572, 0.068, 0.0, 0.0},
                                   {"O", 1, "H", 3, 0.9572, 0.070, 0.0, 0.0},
                                   {"H", 2, "H", 3, 1.5139, 0.110, 0.0, 0.0}};
    for (int report = 0; report < 3; report++) {  // none, before the SET, after it
        Molecule& m = ZmMolecule("H2O");
        ASSERT_EQ(ZmFromText(m, "O\nH 1 r1\nH 1 r2 2 ahoh\nr1 0.9572\nr2 0.9572\nahoh 104.52\n"), 0);
        ASSERT_EQ(Merge(m, recs), 0);
        EXPECT_NEAR(m.terms.terms[0].ampl, 0.069, 1e-15);
        EXPECT_NEAR(m.terms.terms[1].ampl, 0.069, 1e-15);
        if (report == 1) SymDetermine(&m);
        InpLine set;
        ParseLine("SET BOND m 1 3 1.0", set);
        ASSERT_EQ(SetCommand(set), 0);
        if (report == 2) SymDetermine(&m);
        TakeLog();
        ASSERT_EQ(Merge(m, recs), 0);
        EXPECT_EQ(m.terms.terms[0].ampl, 0.068) << report;
        EXPECT_EQ(m.terms.terms[1].ampl, 0.070) << report;
        EXPECT_EQ(TakeLog(), "  Symmetrizing parameters of terms.\n   3 group(s) of symmetrically-equivalent terms.\n");

        m.atoms.x[2] = -m.atoms.x[1];
        m.atoms.y[2] = m.atoms.y[1];
        m.atoms.z[2] = m.atoms.z[1];
        ASSERT_EQ(Merge(m, recs), 0);
        EXPECT_NEAR(m.terms.terms[1].ampl, 0.069, 1e-15) << report;
        MolFreeAll();
    }
}

namespace {
// Mass of deuterium (amu).
constexpr const char* TermmergeDeuterium = "2.01410177812";

// Water with r1 = 0.9572 and the r2 given; h3 is the card's start for atom 3 (its
// symbol and, when one follows, its mass).
std::string TermmergeWaterZmWith(const char* r2, const std::string& h3 = "H")
{
    return "<z>\nO\nH 1 r1\n" + h3 + " 1 r2 2 ahoh\nr1 0.9572\nr2 " + r2 + "\nahoh 104.52\n</z>\n";
}

// Runs the command line through its handler with field as the input file that its
// tags point into.
void TermmergeCommand(int (*handler)(const InpLine&), const char* text, const std::string& field)
{
    UseInput(field);
    InpLine line;
    ASSERT_EQ(ParseLine(text, line), 0);
    ASSERT_EQ(handler(line), 0) << text;
}

// The atoms of water m as an XYZVORN field, to the last bit, except that H 3 lies
// stretch farther from O along its bond and, when mass3 is given, has that mass.
std::string TermmergeWaterCards(const Molecule& m, double stretch, const char* mass3 = nullptr)
{
    const MolAtoms& a = m.atoms;
    const double d[3] = {a.x[2] - a.x[0], a.y[2] - a.y[0], a.z[2] - a.z[0]};
    const double f = stretch / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    std::string text = "<x>\n";
    char buf[200];
    for (std::size_t i = 0; i < 3; i++) {
        const double s = i == 2 ? f : 0.0;
        const std::string mass = i == 2 && mass3 ? std::string(mass3) + " " : "";
        std::snprintf(buf, sizeof buf, "%s %s%.17e %.17e %.17e\n", i == 0 ? "O" : "H", mass.c_str(),
                      a.x[i] + s * d[0], a.y[i] + s * d[1], a.z[i] + s * d[2]);
        text += buf;
    }
    return text + "</x>\n";
}

// Index of r2 (the O-H3 distance) among the z-matrix distances.
std::uint64_t TermmergeR2(const Molecule& m)
{
    const std::int64_t k = MolFindZmPrm(&m, 1, 3, 0, 0);
    EXPECT_GE(k, 0);
    return static_cast<std::uint64_t>(k);
}
} // namespace

// Whatever changes the coordinates, the masses or the symmetry tolerance, the next
// merge takes the group of the molecule as it then stands. Water read with equal
// O-H bonds gets its O-H amplitudes 0.068 and 0.070 made equal; each change leaves
// only the molecular plane (Cs), and the next merge keeps the amplitudes apart, with
// no group determined in between, one before the change (a stale group in the block)
// or one after it. O-D and O-H differ in HDO as much as two unequal O-H bonds do,
// which is why a new mass alone must count.
TEST_F(TermMerge, GroupFollowsEveryChangeOfTheGeometry)
{
    struct Change {
        const char* what;
        const char* r2;  // of the z-matrix read first
        void (*apply)(Molecule&);
    };
    const Change changes[] = {
        // A refinement step marks the coordinates for a rebuild and leaves them stale.
        {"refinement sets r2", "0.9572", [](Molecule& m) { MolSetPrm(&m, PrmBond, TermmergeR2(m), 1.0); }},
        {"refinement shifts r2", "0.9572", [](Molecule& m) { MolAddPrm(&m, PrmBond, TermmergeR2(m), 0.05); }},
        {"ZMATRIX again with r2 longer", "0.9572",
         [](Molecule&) { TermmergeCommand(ZmCommand, "ZMATRIX m FREEZM <z> </z>", TermmergeWaterZmWith("1.0")); }},
        // The same parameters build the same coordinates: only the mass changes.
        {"ZMATRIX again with H 3 deuterium", "0.9572",
         [](Molecule&) {
             TermmergeCommand(ZmCommand, "ZMATRIX m FREEZM <z> </z>",
                              TermmergeWaterZmWith("0.9572", std::string("H ") + TermmergeDeuterium));
         }},
        {"MOLXYZ with H 3 farther", "0.9572",
         [](Molecule& m) {
             TermmergeCommand(MolXyzCommand, "MOLXYZ m XYZVORN <x> </x>", TermmergeWaterCards(m, 0.05));
         }},
        {"MOLXYZ with H 3 deuterium where it was", "0.9572",
         [](Molecule& m) {
             TermmergeCommand(MolXyzCommand, "MOLXYZ m XYZVORN <x> </x>",
                              TermmergeWaterCards(m, 0.0, TermmergeDeuterium));
         }},
        // r2 longer by 1e-6 Angstrom: within the final tolerance of the default SymTol
        // (2e-5 Angstrom), far outside that of SymTol 0.002 (2e-8 Angstrom).
        {"BASE with a smaller SymTol", "0.957201",
         [](Molecule&) { TermmergeCommand(BaseCommand, "BASE READ <b> </b>", "<b>\nSymTol 0.002\n</b>\n"); }},
    };
    const std::vector<Rec> recs = {{"O", 1, "H", 2, 0.9572, 0.068, 0.0, 0.0},
                                   {"O", 1, "H", 3, 0.9572, 0.070, 0.0, 0.0},
                                   {"H", 2, "H", 3, 1.5139, 0.110, 0.0, 0.0}};
    const std::string apart =
        "  Symmetrizing parameters of terms.\n   3 group(s) of symmetrically-equivalent terms.\n";
    for (const Change& c : changes) {
        for (int report = 0; report < 3; report++) {  // none, before the change, after it
            const std::string what = std::string(c.what) + ", report " + std::to_string(report);
            FreshRun();
            Molecule& m = ZmMolecule("H2O");
            UseInput(TermmergeWaterZmWith(c.r2));
            ASSERT_EQ(ZmRead(m, "<z>", "</z>"), 0) << what;
            ASSERT_EQ(Merge(m, recs), 0) << what;
            EXPECT_NEAR(m.terms.terms[0].ampl, 0.069, 1e-15) << what;
            EXPECT_NEAR(m.terms.terms[1].ampl, 0.069, 1e-15) << what;
            if (report == 1) SymDetermine(&m);
            c.apply(m);
            if (report == 2) SymDetermine(&m);
            TakeLog();
            ASSERT_EQ(Merge(m, recs), 0) << what;
            EXPECT_EQ(m.terms.terms[0].ampl, 0.068) << what;
            EXPECT_EQ(m.terms.terms[1].ampl, 0.070) << what;
            EXPECT_EQ(TakeLog(), apart) << what;
            EXPECT_TRUE(SymIsCurrent(m)) << what;
            ASSERT_GE(m.sym.pointGroupRow, 0) << what;
            EXPECT_STREQ(PointGroupTable[m.sym.pointGroupRow].name, "Cs") << what;
        }
    }
}

TEST_F(TermMerge, SymmetrizationOfHugeValues)
{
    // Averages and deviations of values near the largest double stay finite.
    Molecule& m = TermmergeWater(true);
    testing::internal::CaptureStdout();
    ASSERT_EQ(Merge(m, {{"O", 1, "H", 2, 1.7e308, 0.068, 1e-310, -1.7e308},
                        {"O", 1, "H", 3, 1.6e308, 0.068, 0.0, 1.7e308},
                        {"H", 2, "H", 3, 1.51, 0.11, 0.003, 0.0}}),
              0);
    testing::internal::GetCapturedStdout();
    EXPECT_DOUBLE_EQ(m.terms.terms[0].ra, 1.65e308);
    EXPECT_EQ(m.terms.terms[0].asym, -1.7e308);  // the average is 0
    const std::string log = TakeLog();
    EXPECT_NE(log.find("Most unsymmetrical corr="), std::string::npos) << log;
}
