// Normal modes and frequencies: DIAGF2MC on hand-made and real force fields, the
// readers of frequencies, scale factors and the modes of ORCA and CFOUR files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vibtest.h"
#include "vibration/ffread.h"
#include "vibration/vmod.h"

namespace {
class Vmod : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};

const std::string OrcaFile()
{
    return DataFile("orca/H2O_hess_orca.hess");
}

// The masses of the program's periodic table.
constexpr double MassO = 15.9949146221, MassH = 1.0078250321;

// A diagonal F2C of water.
void DiagonalF2C(Molecule& m, const double (&diag)[9])
{
    VibMake(m.vib.F2C, 9);
    VibFill(m.vib.F2C, 0.0);
    for (int p = 0; p < 9; p++) m.vib.F2C(p, p) = diag[p];
}

double Dot(const VibMatrix& a, std::int64_t ca, const VibMatrix& b, std::int64_t cb)
{
    double s = 0.0;
    for (std::int64_t p = 0; p < a.dim; p++) s += a(p, ca) * b(p, cb);
    return s;
}
} // namespace

TEST_F(Vmod, DiagonalForceFieldGivesItsFrequencies)
{
    // Uncoupled coordinates: each eigenvalue is F_pp / m_p, one of them negative,
    // which becomes the first (imaginary) frequency.
    Molecule& m = XyzMolecule("H2O", WaterXyz);
    const double diag[9] = {-0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
    DiagonalF2C(m, diag);
    ASSERT_EQ(CalcVmod(&m, 1), 0);
    EXPECT_TRUE(Has(TakeLog(), " Calculating vibrational modes for m...\n ...Ok\n"));
    EXPECT_NEAR(m.vib.VmodFreq[0], -std::sqrt(0.1 / MassO) * VmodFreqFactor, 1e-9);
    EXPECT_NEAR(m.vib.VmodFreq[1], std::sqrt(0.2 / MassO) * VmodFreqFactor, 1e-9);
    EXPECT_NEAR(m.vib.VmodFreq[8], std::sqrt(0.9 / MassH) * VmodFreqFactor, 1e-9);
    // The mode of the negative eigenvalue is the x axis of the oxygen atom.
    EXPECT_NEAR(std::fabs(m.vib.Lmc(0, 0)), 1.0, 1e-12);
    for (std::int64_t j = 0; j < 9; j++) {
        EXPECT_EQ(m.vib.LmcS[j], 1.0);
        for (std::int64_t k = 0; k < 9; k++)
            EXPECT_NEAR(Dot(m.vib.Lmc, j, m.vib.Lmc, k), j == k ? 1.0 : 0.0, 1e-12);
    }
}

TEST_F(Vmod, DiagonalisationNeedsItsData)
{
    Molecule& m = XyzMolecule("H2O", WaterXyz);
    EXPECT_EXIT(CalcVmod(&m, 1), testing::ExitedWithCode(1), Literal("CalcVmod> F2C not initialized."));
    const double diag[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    DiagonalF2C(m, diag);
    m.atoms.masses[1] = 0.0;
    EXPECT_EXIT(CalcVmod(&m, 1), testing::ExitedWithCode(1),
                Literal("CalcVmod> Invalid mass 0 of real atom 2 of m."));
    m.atoms.masses[1] = 1e-300;
    EXPECT_EXIT(CalcVmod(&m, 1), testing::ExitedWithCode(1),
                Literal("CalcVmod> Mass-weighted force constant (4,4) of m is out of range"));
    m.atoms.realAtomCount = 1;
    EXPECT_EXIT(CalcVmod(&m, 1), testing::ExitedWithCode(1), Literal("CalcVmod> Invalid number of atoms."));
}

TEST_F(Vmod, Frequencies)
{
    Molecule& m = XyzMolecule("H2O", WaterXyz);
    const struct {
        const char* text;
        int rc;
        std::vector<double> freq;  // the first three after the read
        const char* message;
    } cases[] = {
        {"2 1600.0\n1 1500.0\n", 0, {1500.0, 1600.0, 0.0}, nullptr},
        // A one-word line takes the running count of one-word lines as its index.
        {"1 1500.0\n1700.0\n0x3 0.5\n", 0, {1700.0, 0.0, 0.5}, nullptr},
        // Words after the second are not looked at; a word of 31 characters is read.
        {"2 1.0 note\n1.00000000000000000000000000000\n", 0, {1.0, 1.0, 0.0}, nullptr},
        {"1500\n", 1, {}, " Format or data error.\n"},
        {"1 1500\n", 1, {}, " Format or data error.\n"},
        {"1 1500.0\n\n", 1, {}, " Format or data error.\n"},
        {"1.000000000000000000000000000000\n", 1, {}, " Format or data error.\n"},
        {"0 1500.0\n", 1, {}, "Index is invalid: 0\n  Format or data error.\n"},
        {"10 1500.0\n", 1, {}, "Index is invalid: 10\n"},
    };
    for (const auto& c : cases) {
        m.vib.VmodFreq = VibVector{};
        EXPECT_EQ(ReadText(ReadVmodFreq, m, c.text), c.rc) << c.text;
        const std::string log = TakeLog();
        EXPECT_TRUE(Has(log, " Reading VmodFreq field for m...\n")) << log;
        if (c.message) {
            EXPECT_TRUE(Has(log, c.message)) << c.text << log;
        }
        for (std::size_t k = 0; k < c.freq.size(); k++) EXPECT_EQ(m.vib.VmodFreq[k], c.freq[k]) << c.text;
    }
    // Values of an earlier read stay until a line names them; an empty field succeeds.
    ASSERT_EQ(ReadText(ReadVmodFreq, m, "9 3900.0\n"), 0);
    ASSERT_EQ(ReadText(ReadVmodFreq, m, "8 3800.0\n"), 0);
    ASSERT_EQ(ReadText(ReadVmodFreq, m, ""), 0);
    EXPECT_EQ(m.vib.VmodFreq[8], 3900.0);
    EXPECT_EQ(m.vib.VmodFreq[7], 3800.0);
}

TEST_F(Vmod, ScaleFactors)
{
    Molecule& m = XyzMolecule("H2O", WaterXyz);
    // Before any mode exists the factors are made, 1.0 where no line names them.
    ASSERT_EQ(ReadText(ReadVmodScaleMC, m, "7 -1.0\n"), 0);
    EXPECT_EQ(m.vib.LmcS[6], -1.0);
    EXPECT_EQ(m.vib.LmcS[5], 1.0);
    EXPECT_EQ(ReadText(ReadVmodScaleMC, m, "7\n"), 1);
    EXPECT_TRUE(Has(TakeLog(), "Invalid format of string `7\n`\n  Format error.\n"));
    EXPECT_EQ(ReadText(ReadVmodScaleMC, m, "10 1.0\n"), 1);
    EXPECT_TRUE(Has(TakeLog(), "Index is invalid: 10\n  Format error.\n"));
    // After DIAGF2MC only the listed modes change.
    const double diag[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    DiagonalF2C(m, diag);
    CalcVmod(&m, 0);
    ASSERT_EQ(ReadText(ReadVmodScaleMC, m, "9 2.0\n"), 0);
    for (std::int64_t j = 0; j < 9; j++) EXPECT_EQ(m.vib.LmcS[j], j == 8 ? 2.0 : 1.0);
}

TEST_F(Vmod, OrcaModesAreTheEigenvectors)
{
    Molecule& m = XyzMolecule("H2O", OrcaWaterXyz);
    ASSERT_EQ(ReadF2COrcaHess(&m, OrcaFile().c_str(), nullptr), 0);
    ASSERT_EQ(CalcVmod(&m, 0), 0);
    const VibMatrix eig = m.vib.Lmc;
    ASSERT_EQ(ReadText(ReadVmodScaleMC, m, "8 3.0\n"), 0);
    ASSERT_EQ(ReadVmodOrcaHess(&m, OrcaFile().c_str(), nullptr), 0);
    for (std::int64_t j = 0; j < 9; j++) {
        EXPECT_EQ(m.vib.LmcS[j], 1.0);
        const double len = std::sqrt(Dot(m.vib.Lmc, j, m.vib.Lmc, j));
        if (j < 6) {
            EXPECT_EQ(len, 0.0);  // the file's zero columns stay zero
        } else {
            EXPECT_NEAR(len, 1.0, 1e-14);
            EXPECT_GT(std::fabs(Dot(m.vib.Lmc, j, eig, j)), 0.999) << j;
        }
    }
}

TEST_F(Vmod, RefusedOrcaModes)
{
    Molecule& m = XyzMolecule("H2O", OrcaWaterXyz);
    const std::string orca = ReadFile(OrcaFile());
    auto cut = [&](const std::string& until) { return orca.substr(0, orca.find(until)); };
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = orca;
        return s.replace(s.find(from), from.size(), to);
    };
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"dimension", replaced("$normal_modes\n9 9\n", "$normal_modes\n9 8\n"),
         " Invalid matrix dimension (9,8), expected (9,9).\n  Invalid format.\n"},
        {"end after the tag", cut("9 9\n                    0"), " Invalid format.\n"},
        {"end after the dimension", cut("                    0                  1                  2"
                                        "                  3                  4        \n    0      0.00"),
         " Invalid format.\n"},
        {"bad card", replaced("$normal_modes\n9 9\n", "$normal_modes\n9 9\ncolumns\nx\n"),
         " Invalid card> x\n\n  Invalid format.\n"},
        {"no block", replaced("$normal_modes", "$normal_mode"),
         " 0 values have been red, 81 are expected.\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadText(ReadVmodOrcaHess, m, c.text), 1) << c.name;
        const std::string log = TakeLog();
        EXPECT_TRUE(Has(log, c.message)) << c.name << "\n" << log;
    }
    m.atoms.realAtomCount = 1;
    EXPECT_EXIT(ReadText(ReadVmodOrcaHess, m, orca), testing::ExitedWithCode(1),
                Literal("Cannot init VmodMC for m. Number of real atoms is invalid: 1"));
}

TEST_F(Vmod, CfourModesAreMassWeighted)
{
    Molecule& m = XyzMolecule("H2O", WaterXyz);
    std::vector<double> v(81);
    for (int n = 0; n < 81; n++) v[static_cast<std::size_t>(n)] = 0.01 * (n + 1);
    std::string text = "NORMCORD\n";
    for (int n = 0; n < 81; n += 2) {
        std::int32_t w[4];
        std::memcpy(w, &v[static_cast<std::size_t>(n)], sizeof(double) * (n < 80 ? 2 : 1));
        text += std::to_string(w[0]) + " " + std::to_string(w[1]);
        if (n < 80) text += " " + std::to_string(w[2]) + " " + std::to_string(w[3]);
        text += "\n";
    }
    ASSERT_EQ(ReadText(ReadVmodScaleMC, m, "1 5.0\n"), 0);
    ASSERT_EQ(ReadText(ReadVmodCfourFja64, m, text), 0);
    // Value n is component n mod 9 of mode n div 9, times the square root of its mass.
    EXPECT_EQ(m.vib.Lmc(0, 0), std::sqrt(MassO) * 0.01);
    EXPECT_EQ(m.vib.Lmc(4, 2), std::sqrt(MassH) * v[2 * 9 + 4]);
    EXPECT_EQ(m.vib.Lmc(8, 8), std::sqrt(MassH) * v[80]);
    EXPECT_EQ(m.vib.LmcS[0], 1.0);
    EXPECT_EQ(ReadText(ReadVmodCfourFja64, m, ""), 1);
    EXPECT_TRUE(Has(TakeLog(), " Expected 81 force constants, but found 0\n"));
    EXPECT_EQ(ReadText(ReadVmodCfourFja64, m, "NORMCORD\n1 2 3\n"), 1);
    EXPECT_TRUE(Has(TakeLog(), "Invalid format of string: 1 2 3\n\n  Format error.\n"));
    m.atoms.realAtomCount = 1;
    EXPECT_EQ(ReadText(ReadVmodCfourFja64, m, text), 1);
    EXPECT_TRUE(Has(TakeLog(), "Cannot init VmodMC for m. Number of real atoms is invalid: 1\n"));
}

// The translations and rotations are the 6 (linear: 5) modes nearest zero by
// magnitude, the lower mode first where magnitudes tie.
TEST(VmodExternal, ByMagnitude)
{
    const struct {
        std::vector<double> nu;
        bool linear;
        const char* external;  // 1 for a translation or rotation
    } cases[] = {
        {{0.01, -0.02, 0.03, 0.5, -1.1, 2.0, 1595.0, 3657.0, 3756.0}, false, "111111000"},
        // A saddle point: the imaginary bend sorted first stays a vibration.
        {{-1622.3, -0.1, 0.0, 0.1, 0.9, 1.0, 1.1, 3803.3, 3937.5}, false, "011111100"},
        {{-666.5, -3.3, 0.1, 7.7, 7.8, 14.9, 666.6, 1415.4, 2518.0}, true, "011111000"},
        // Residual rotations of up to 12 cm^-1, one of them imaginary, around a soft
        // vibration of 15 cm^-1.
        {{-12.0, 15.0, 3.0, -4.0, 1.0, 2.0, 0.5, 1600.0, 3700.0}, false, "101111100"},
        // Frequencies all 0 (none known) and equal magnitudes: the first modes.
        {std::vector<double>(9, 0.0), false, "111111000"},
        {{5.0, -5.0, 5.0, -5.0, 5.0, -5.0, 5.0, -5.0, 5.0}, true, "111110000"},
        {{3.0, 1.0, 2.0}, false, "111"},
    };
    for (const auto& c : cases) {
        const std::vector<bool> ext = VmodExternalModes(c.nu, c.linear);
        std::string got;
        for (bool e : ext) got += e ? '1' : '0';
        EXPECT_EQ(got, c.external) << c.nu[0] << " " << c.linear;
    }
}
