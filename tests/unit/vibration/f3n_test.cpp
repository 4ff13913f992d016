// Cubic force fields in normal coordinates: the IDXLIST and ORCA VPT2 readers, the
// conversion of F3C against numpy.einsum (tests/fixtures/vib_reference.py), the
// round trip through both conversions, scale factors and the cm^-1 factor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/parser.h"
#include "vibtest.h"
#include "vibration/f3n.h"
#include "vibration/ffread.h"
#include "vibration/gaussarch.h"
#include "vibration/vmod.h"

namespace {
class F3n : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};

int IdxList(Molecule& m, const std::string& text, const char* keys = "")
{
    InpLine line;
    ParseLine((std::string("F3N m IDXLIST <f> </f> ") + keys).c_str(), line);
    UseInput("<f>\n" + text + "</f>\n");
    return ReadF3nIdxList(&m, "<f>", "</f>", &line);
}

int Vpt2(Molecule& m, const std::string& text)
{
    return ReadText(ReadF3nOrcaVpt2, m, text);
}

// Water with the modes of the ORCA file (the field's masses are the program's).
Molecule& OrcaWater()
{
    Molecule& m = XyzMolecule("H2O", OrcaWaterXyz);
    EXPECT_EQ(ReadVmodOrcaHess(&m, DataFile("orca/H2O_hess_orca.hess").c_str(), nullptr), 0);
    TakeLog();
    return m;
}

// Water with the orthonormal modes of its own force field.
Molecule& DiagWater()
{
    Molecule& m = XyzMolecule("H2O", WaterXyz);
    InpLine none;
    EXPECT_EQ(ReadGaussArch(&m, DataFile("gaussian/HOH_freq2.log").c_str(), nullptr, GaussArchF2C,
                            &none),
              0);
    EXPECT_EQ(CalcVmod(&m, 0), 0);
    TakeLog();
    return m;
}

// The cubic field of the reference script: 0.01 sin(1 + 0.7 a + 1.3 b + 2.1 c).
void FormulaF3C(Molecule& m)
{
    VibMake(m.vib.F3C, 9);
    for (std::int64_t a = 0; a < 9; a++)
        for (std::int64_t b = 0; b <= a; b++)
            for (std::int64_t c = 0; c <= b; c++)
                m.vib.F3C.at(a, b, c) = 0.01 * std::sin(1.0 + 0.7 * a + 1.3 * b + 2.1 * c);
}

void SetFreqs(Molecule& m, const std::vector<double>& f)
{
    VibMake(m.vib.VmodFreq, static_cast<std::int64_t>(f.size()));
    m.vib.VmodFreq.v = f;
}

// An ORCA VPT2 block over e vibrations: every ordering of every triple, the value of
// an ordering value(i, j, k).
template <class Fn>
std::string Vpt2Block(int e, Fn value, int lines = -1)
{
    std::string s = "# Atomic coordinates in Angstroem\n3\n#\n# Cubic[i][j][k] force field in 1/cm\n";
    s += std::to_string(e) + " " + std::to_string(e) + " " + std::to_string(e) + "\n";
    int n = 0;
    for (int i = 0; i < e; i++)
        for (int j = 0; j < e; j++)
            for (int k = 0; k < e; k++)
                if (lines < 0 || n++ < lines)
                    s += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(k) +
                         " " + std::to_string(value(i, j, k)) + "\n";
    return s + "\n# Quartic\n";
}
} // namespace

TEST_F(F3n, IndexListLines)
{
    Molecule& m = XyzMolecule("H2O", WaterXyz);
    // Both lines address F3N[2][1][0]; the later one stays. Unnamed elements are 0.
    ASSERT_EQ(IdxList(m, "3 1 2 0.5\n2 3 1 0.7\n9 9 9 -1.25e-3\n"), 0);
    EXPECT_EQ(m.vib.F3N.at(2, 1, 0), 0.7);
    EXPECT_EQ(m.vib.F3N.at(8, 8, 8), -1.25e-3);
    EXPECT_EQ(m.vib.F3N.at(2, 2, 0), 0.0);
    EXPECT_TRUE(Has(TakeLog(), " Reading F3N field for m...\n ...Ok\n\n"));
    const struct {
        const char* text;
        const char* keys;
        const char* message;
    } bad[] = {
        {"0 1 1 0.5\n", "", "One or more indices are invalid: 0, 1, 1\n  Format or data error.\n"},
        {"10 1 1 0.5\n", "", "One or more indices are invalid: 10, 1, 1\n"},
        {"1 1 1\n", "", "Invalid string: 1 1 1\n\n  Format or data error.\n"},
        {"1 1 1 0.5\n\n", "", "Invalid string: \n"},
        {"# comment\n", "", "Invalid string: # comment\n"},
        {"Units=\n", "", " Invalid format: Units=\n"},
        {"Units=au\n", "", "Invalid Units value 'au'\n"},
        {"1 1 1 0.5\nUnits=cm\n", "", " Cannot use cm units: no frequencies were initialized.\n"},
        {"1 1 1 0.5\n", "Units=cm", " Cannot use cm units: no frequencies were initialized.\n"},
        // A wrong key or value on the command line fails instead of reporting Ok
        // with the constants of an earlier read.
        {"1 1 1 0.5\n", "Units=au", "Invalid Units value 'au'\n"},
        {"1 1 1 0.5\n", "Unit=cm", "Invalid keyword 'Unit'\n"},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(IdxList(m, b.text, b.keys), 1) << b.text << b.keys;
        const std::string log = TakeLog();
        EXPECT_TRUE(Has(log, b.message)) << b.text << b.keys << "\n" << log;
    }
}

TEST_F(F3n, IndexListInCm)
{
    Molecule& m = XyzMolecule("H2O", WaterXyz);
    SetFreqs(m, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1600.0, 3800.0, 3900.0});
    // A Units line at the end converts every value read before it.
    ASSERT_EQ(IdxList(m, "7 7 7 -250.0\n8 7 9 40.0\nUnits=cm\n", "Units=Hartree-amu-Bohr"), 0);
    EXPECT_EQ(m.vib.F3N.at(6, 6, 6), std::sqrt(1600.0 * 1600.0 * 1600.0) * 100000.0 / F3nCmFactor * -250.0);
    EXPECT_EQ(m.vib.F3N.at(8, 7, 6), std::sqrt(1600.0 * 3800.0 * 3900.0) * 100000.0 / F3nCmFactor * 40.0);
    ASSERT_EQ(IdxList(m, "7 7 7 -250.0\nUnits=Hartree-amu-Bohr\n", "Units=cm"), 0);
    EXPECT_EQ(m.vib.F3N.at(6, 6, 6), -250.0);
}

TEST_F(F3n, CmFactorFromPlanck)
{
    // phi(cm^-1) = F3N Eh hbar^1.5 / (amu^1.5 a0^3 (2 pi c 100)^1.5 h c 100 sqrt(nu nu nu)),
    // CODATA 2018 with hbar = h / 2 pi.
    const double h = 6.62607015e-34, hbar = h / (2.0 * M_PI), Eh = 4.3597447222071e-18;
    const double amu = 1.66053906660e-27, a0 = 5.29177210903e-11, c = 299792458.0;
    const double theory = Eh * std::pow(hbar, 1.5) /
                          (std::pow(amu, 1.5) * a0 * a0 * a0 * std::pow(2.0 * M_PI * c * 100.0, 1.5) *
                           h * c * 100.0);
    double au = 0.0;
    ASSERT_TRUE(F3nCmToAu(1.0, 1.0, 1.0, 1.0, au));
    EXPECT_NEAR(1.0 / au, theory, theory * 1e-11);
    // Frequencies whose product leaves the double range, and results that would.
    ASSERT_TRUE(F3nCmToAu(1.0, 1e200, 1e200, 1e-200, au));
    EXPECT_NEAR(au, 1e100 * 100000.0 / F3nCmFactor, 1e100 * 1e-20);
    EXPECT_FALSE(F3nCmToAu(1e300, 1e100, 1e100, 1e100, au));
}

TEST_F(F3n, OrcaVpt2Block)
{
    Molecule& m = XyzMolecule("H2O", WaterXyz);
    const std::vector<double> nu = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1600.0, 3800.0, 3900.0};
    SetFreqs(m, nu);
    // Orderings carry different values: each element holds their mean.
    auto value = [](int i, int j, int k) { return 10.0 * (i + 1) + j - 0.5 * k; };
    ASSERT_EQ(Vpt2(m, Vpt2Block(3, value)), 0);
    auto au = [&](double cm, int i, int j, int k) {
        double v = 0.0;
        F3nCmToAu(cm, nu[static_cast<std::size_t>(i)], nu[static_cast<std::size_t>(j)],
                  nu[static_cast<std::size_t>(k)], v);
        return v;
    };
    EXPECT_DOUBLE_EQ(m.vib.F3N.at(6, 6, 6), au(value(0, 0, 0), 6, 6, 6));
    const double mean2 = (value(1, 0, 0) + value(0, 1, 0) + value(0, 0, 1)) / 3.0;
    EXPECT_DOUBLE_EQ(m.vib.F3N.at(7, 6, 6), au(mean2, 7, 6, 6));
    double sum6 = 0.0;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                if (i != j && j != k && i != k) sum6 += value(i, j, k);
    EXPECT_DOUBLE_EQ(m.vib.F3N.at(8, 7, 6), au(sum6 / 6.0, 8, 7, 6));
    EXPECT_EQ(m.vib.F3N.at(5, 5, 5), 0.0);

    const struct {
        std::string text;
        const char* message;
    } bad[] = {
        {"# Cubic[i][j][k] force field in 1/cm\n3 3 2\n", "Invalid array dimension(s) (3,3,2), expected (3,3,3).\n"},
        {Vpt2Block(3, [](int, int, int) { return 1.0; }, 26), " Expected 27 force constants, but found 26\n"},
        {"# Cubic[i][j][k] force field in 1/cm\n3 3 3\n3 0 0 1.0\n", "One or more indices are invalid: 3, 0, 0\n"},
        {"# Cubic[i][j][k] force field in 1/cm\n3 3 3\n0 0 x\n", "Invalid string: 0 0 x\n"},
        {"no block\n", " Expected 27 force constants, but found 0\n"},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(Vpt2(m, b.text), 1) << b.text;
        const std::string log = TakeLog();
        EXPECT_TRUE(Has(log, b.message)) << b.text << "\n" << log;
    }
    std::string more = Vpt2Block(3, value);
    more.insert(more.find("\n\n# Quartic"), "\n0 0 0 1.0");
    EXPECT_EQ(Vpt2(m, more), 1);
    EXPECT_TRUE(Has(TakeLog(), "More than expected amount of data were found.\n  Format or data error.\n"));
    m.vib.VmodFreq = VibVector{};
    EXPECT_EQ(Vpt2(m, Vpt2Block(3, value)), 1);
    EXPECT_TRUE(Has(TakeLog(), " Cannot use cm units: no frequencies were initialized.\n"));
}

TEST_F(F3n, OrcaVpt2OfALinearMolecule)
{
    // Carbon dioxide: 4 vibrations, 64 lines, stored from mode 5.
    Molecule& m = XyzMolecule("CO2", Co2Xyz);
    SetFreqs(m, {0, 0, 0, 0, 0, 667.5, 667.5, 1414.6, 2519.6});
    ASSERT_EQ(Vpt2(m, Vpt2Block(4, [](int i, int j, int k) { return i + j + k + 1.0; })), 0);
    double v = 0.0;
    F3nCmToAu(1.0, 667.5, 667.5, 667.5, v);
    EXPECT_DOUBLE_EQ(m.vib.F3N.at(5, 5, 5), v);
    EXPECT_EQ(m.vib.F3N.at(4, 4, 4), 0.0);
    EXPECT_NE(m.vib.F3N.at(8, 8, 8), 0.0);
}

TEST_F(F3n, ConversionMatchesEinsum)
{
    Molecule& m = OrcaWater();
    FormulaF3C(m);
    F3CToF3n(&m);
    // numpy.einsum("xyz,xa,yb,zc->abc", F, L, L, L) with the L of the conversion.
    const struct {
        int a, b, c;
        double v;
    } ref[] = {
        {6, 6, 6, -0.0036614023814730535}, {7, 6, 6, -0.0052621771231715049},
        {7, 7, 6, 0.0052970646359121768},  {7, 7, 7, 0.0025263319091184278},
        {8, 6, 6, 0.006725948393438686},   {8, 7, 6, 0.0041558085198192072},
        {8, 7, 7, 0.0061609104477608582},  {8, 8, 6, 0.0043842344948912364},
        {8, 8, 7, 0.0056112494192780667},  {8, 8, 8, 0.0015147943861812709},
    };
    for (const auto& r : ref)
        EXPECT_NEAR(m.vib.F3N.at(r.a, r.b, r.c), r.v, 1e-12 * std::fabs(r.v)) << r.a << r.b << r.c;
    // Translations and rotations take no part.
    for (std::int64_t b = 0; b < 9; b++)
        for (std::int64_t c = 0; c <= b; c++) EXPECT_EQ(m.vib.F3N.get(5, b, c), 0.0);
}

TEST_F(F3n, RoundTripIsTheProjectionOntoTheVibrations)
{
    // The projection needs modes orthonormal with the molecule's masses (those of
    // the ORCA file are orthonormal with ORCA's masses only).
    Molecule& m = DiagWater();
    FormulaF3C(m);
    const VibCube input = m.vib.F3C;
    F3CToF3n(&m);
    const VibCube f3n = m.vib.F3N;
    F3nToF3C(&m);
    const VibCube projected = m.vib.F3C;
    // The cubic field of three modes cannot hold the arbitrary one that went in.
    double moved = 0.0;
    for (std::size_t e = 0; e < input.v.size(); e++)
        moved = std::fmax(moved, std::fabs(projected.v[e] - input.v[e]));
    EXPECT_GT(moved, 1e-3);
    // On the projected field both conversions are exact inverses.
    F3CToF3n(&m);
    for (std::size_t e = 0; e < f3n.v.size(); e++) EXPECT_NEAR(m.vib.F3N.v[e], f3n.v[e], 1e-14) << e;
    F3nToF3C(&m);
    for (std::size_t e = 0; e < projected.v.size(); e++)
        EXPECT_NEAR(m.vib.F3C.v[e], projected.v[e], 1e-14) << e;
}

TEST_F(F3n, ScaleFactorsActThroughTheirSign)
{
    Molecule& m = OrcaWater();
    FormulaF3C(m);
    F3CToF3n(&m);
    const VibCube ref = m.vib.F3N;
    m.vib.LmcS[6] = 2.0;
    m.vib.LmcS[7] = -1.0;
    F3CToF3n(&m);
    for (std::int64_t a = 6; a < 9; a++)
        for (std::int64_t b = 6; b <= a; b++)
            for (std::int64_t c = 6; c <= b; c++) {
                const int odd = ((a == 7) + (b == 7) + (c == 7)) % 2;
                EXPECT_NEAR(m.vib.F3N.at(a, b, c), odd ? -ref.at(a, b, c) : ref.at(a, b, c), 1e-15);
            }
}

TEST_F(F3n, ConversionsNeedTheirFields)
{
    Molecule& m = XyzMolecule("H2O", WaterXyz);
    EXPECT_EXIT(F3CToF3n(&m), testing::ExitedWithCode(1), Literal("F3CToF3n> F3C not initialized."));
    FormulaF3C(m);
    EXPECT_EXIT(F3CToF3n(&m), testing::ExitedWithCode(1), Literal("F3CToF3n> Lmc not initialized."));
    VibMake(m.vib.Lmc, 9);
    EXPECT_EXIT(F3CToF3n(&m), testing::ExitedWithCode(1), Literal("F3CToF3n> LmcS not initialized."));
    EXPECT_EXIT(F3nToF3C(&m), testing::ExitedWithCode(1), Literal("F3nToF3C> LmcS not initialized."));
    VibMake(m.vib.LmcS, 9);
    EXPECT_EXIT(F3nToF3C(&m), testing::ExitedWithCode(1), Literal("F3nToF3C> F3n not initialized."));
    m.vib.Lmc(3, 8) = 1.0;  // a hydrogen: the column is 1 / sqrt(1.008)
    m.vib.LmcS[8] = 1.0;
    m.vib.F3C.at(8, 8, 8) = 1e308;
    EXPECT_EXIT(F3CToF3n(&m), testing::ExitedWithCode(1),
                Literal("F3CToF3n> F3C of m is out of range for the conversion."));
    m.atoms.realAtomCount = 1;
    EXPECT_EXIT(F3CToF3n(&m), testing::ExitedWithCode(1), Literal("F3CToF3n> No real atoms."));
    EXPECT_EXIT(F3nToF3C(&m), testing::ExitedWithCode(1), Literal("F3nToF3C> No real atoms."));
}

// A saddle point: water's modes with the bend made imaginary are sorted with the bend
// first, before the six translations and rotations. The conversions take the six
// modes nearest zero as those, so the bend keeps its constants under its new number
// and both conversions give the minimum's results.
TEST_F(F3n, ImaginaryModeIsAVibration)
{
    Molecule& m = DiagWater();
    FormulaF3C(m);
    const VibCube f3c = m.vib.F3C;
    F3CToF3n(&m);
    const VibCube minimum = m.vib.F3N;
    F3nToF3C(&m);
    const VibCube back = m.vib.F3C;

    // Mode j of the saddle point is mode from[j] of the minimum.
    const int from[9] = {6, 0, 1, 2, 3, 4, 5, 7, 8};
    const VibMatrix lmc = m.vib.Lmc;
    const std::vector<double> nu = m.vib.VmodFreq.v;
    for (int j = 0; j < 9; j++) {
        m.vib.VmodFreq[j] = j == 0 ? -nu[6] : nu[static_cast<std::size_t>(from[j])];
        for (std::int64_t p = 0; p < 9; p++) m.vib.Lmc(p, j) = lmc(p, from[j]);
    }
    m.vib.F3C = f3c;
    F3CToF3n(&m);
    int kept = 0;
    for (std::int64_t a = 0; a < 9; a++)
        for (std::int64_t b = 0; b <= a; b++)
            for (std::int64_t c = 0; c <= b; c++) {
                const double v = m.vib.F3N.at(a, b, c);
                EXPECT_EQ(v, minimum.get(from[a], from[b], from[c])) << a << b << c;
                kept += v != 0.0;
            }
    EXPECT_EQ(kept, 10);  // every triple of the three vibrations
    EXPECT_NE(m.vib.F3N.at(0, 0, 0), 0.0);
    F3nToF3C(&m);
    for (std::size_t e = 0; e < back.v.size(); e++) EXPECT_NEAR(m.vib.F3C.v[e], back.v[e], 1e-15) << e;

    // Without frequencies the modes are taken in the order of an ORCA file:
    // translations and rotations first.
    m.vib.VmodFreq = VibVector{};
    m.vib.F3C = f3c;
    F3CToF3n(&m);
    EXPECT_EQ(m.vib.F3N.at(0, 0, 0), 0.0);
    EXPECT_EQ(m.vib.F3N.at(8, 8, 8), minimum.at(8, 8, 8));
}

// Carbon dioxide as a quantum-chemistry program writes it, 2.4e-5 Angstrom off a
// straight line, is linear by its moments of inertia: 5 modes are translations and
// rotations, here those nearest zero, after an imaginary mode. With the unit modes
// of Lmc, F3N(a, b, c) = F3C(a, b, c) / sqrt(m_a m_b m_c) for the four vibrations
// 0, 6, 7, 8, and 0 for every triple with another mode.
TEST_F(F3n, LinearMoleculeWithAnImaginaryMode)
{
    Molecule& m = XyzMolecule("CO2", "O -1.1592704357 -0.0004539300 -0.0003993400\n"
                                     "C 0.0000360900 -0.0000159400 0.0000029300\n"
                                     "O 1.1593343457 0.0004698700 0.0003964100\n");
    SetFreqs(m, {-666.5, -3.3, 0.1, 7.7, 7.8, 14.9, 666.6, 1415.4, 2518.0});
    VibMake(m.vib.Lmc, 9);
    VibFill(m.vib.Lmc, 0.0);
    for (std::int64_t p = 0; p < 9; p++) m.vib.Lmc(p, p) = 1.0;
    VibMake(m.vib.LmcS, 9);
    VibFill(m.vib.LmcS, 1.0);
    FormulaF3C(m);
    F3CToF3n(&m);
    const double mO = 15.9949146221, mC = 12.0;
    const double mass[9] = {mO, mO, mO, mC, mC, mC, mO, mO, mO};
    auto vibration = [](std::int64_t j) { return j == 0 || j >= 6; };
    for (std::int64_t a = 0; a < 9; a++)
        for (std::int64_t b = 0; b <= a; b++)
            for (std::int64_t c = 0; c <= b; c++) {
                const double want =
                    vibration(a) && vibration(b) && vibration(c)
                        ? m.vib.F3C.at(a, b, c) / std::sqrt(mass[a] * mass[b] * mass[c])
                        : 0.0;
                EXPECT_NEAR(m.vib.F3N.at(a, b, c), want, 1e-15) << a << b << c;
            }
}
