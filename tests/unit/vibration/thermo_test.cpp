// Thermodynamic functions: water, carbon dioxide and argon against numpy with the
// same formulas (tests/fixtures/vib_reference.py) and the logs' own values; the
// sections, keys and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/parser.h"
#include "core/settings.h"
#include "vibtest.h"
#include "vibration/gaussarch.h"
#include "vibration/thermo.h"
#include "vibration/vmod.h"

namespace {
class Thermo : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};

int Stat(Molecule& m, const char* keys = "")
{
    InpLine line;
    ParseLine((std::string("THERMO STAT m ") + keys).c_str(), line);
    return ThermoCalc(&m, &line);
}

// The k-th number (from 0) after the text on the first log line that starts with it
// (after the blank the log puts before every line).
double ThermoValue(const std::string& log, const std::string& start, int k)
{
    const std::size_t at = log.find("\n " + start);
    EXPECT_NE(at, std::string::npos) << start;
    if (at == std::string::npos) return NAN;
    const char* p = log.c_str() + at + 2 + start.size();
    double v = NAN;
    for (int i = 0; i <= k; i++) {
        while (*p && !std::strchr("-+0123456789", *p)) p++;
        char* end = nullptr;
        v = std::strtod(p, &end);
        p = end;
    }
    return v;
}

// A molecule with the force field of a Gaussian archive and its modes.
Molecule& WithModes(const char* formula, const char* xyz, const char* file)
{
    Molecule& m = XyzMolecule(formula, xyz);
    InpLine none;
    EXPECT_EQ(ReadGaussArch(&m, DataFile(file).c_str(), nullptr, GaussArchF2C, &none), 0);
    EXPECT_EQ(CalcVmod(&m, 0), 0);
    TakeLog();
    return m;
}

void ThermoExpectRel(double v, double ref, double tol)
{
    EXPECT_NEAR(v, ref, std::fabs(ref) * tol);
}
} // namespace

TEST_F(Thermo, WaterMatchesItsLog)
{
    Molecule& m = WithModes("H2O", WaterXyz, "gaussian/HOH_freq2.log");
    ASSERT_EQ(Stat(m, "Pressure=1.0"), 0);
    const std::string log = TakeLog();
    EXPECT_TRUE(Has(log, " \n -----------------------------------------------------------------------------------------\n"
                         " Thermodynamic functions for m\n Temperature:    2.98150000e+02 K\n"
                         " Pressure:       1.00000000e+00 Atm (1.01325000e+05 Pascal)\n"
                         " Molecular mass: 18.01056469 amu\n Using model: sRRHO\n"))
        << log;
    EXPECT_TRUE(Has(log, "    Point group: C2v\n    Rotational symmetry number: 2\n    Asymmetric top.\n"));
    // numpy from the formulas; the log prints 0.021331, 0.024166, 0.025110, 0.003672,
    // 45.120 and 6.010.
    ThermoExpectRel(ThermoValue(log, "   ZPVE=", 0), 2.13307735e-02, 1e-8);
    ThermoExpectRel(ThermoValue(log, "U    ", 0), 2.41662725e-02, 1e-8);
    ThermoExpectRel(ThermoValue(log, "[H(T)-H(0)]", 0), 2.51104574e-02, 1e-8);
    ThermoExpectRel(ThermoValue(log, "G    ", 0), 3.67238126e-03, 1e-8);
    ThermoExpectRel(ThermoValue(log, "S    ", 2), 45.120228, 1e-7);
    ThermoExpectRel(ThermoValue(log, "Cv   ", 2), 6.010153, 1e-6);
    EXPECT_NEAR(ThermoValue(log, "U    ", 0), 0.024166, 5e-7);
    EXPECT_NEAR(ThermoValue(log, "G    ", 0), 0.003672, 5e-7);
    EXPECT_TRUE(Has(log, " ---------------------------------------------------------------\n"
                         "    Function  |  Hartree(/K)  |    J/mol(*K)   |   cal/mol(*K)\n"));
    EXPECT_FALSE(Has(log, "Taking into account"));
    m.ElEnergy = -76.2609098;
    ASSERT_EQ(Stat(m, "Pressure=1.0"), 0);
    const std::string el = TakeLog();
    EXPECT_TRUE(Has(el, " Taking into account electronic energy: -76.260909800000 Hartree\n"
                        "  Total thermal energy:                 -76.236743527"))
        << el;
}

TEST_F(Thermo, MsRrhoModels)
{
    Molecule& m = WithModes("H2O", WaterXyz, "gaussian/HOH_freq2.log");
    m.thermo.ThermoMSRRHOWcutoff1 = 2000.0;
    m.thermo.ThermoMSRRHOWcutoff2 = 3000.0;
    const struct {
        int model;
        double s, u;
    } cases[] = {{2, -4.13015656e-02, 2.13337179e-02}, {3, -4.13015656e-02, 1.39329260e-02}};
    for (const auto& c : cases) {
        m.thermo.ThermoModel = c.model;
        ASSERT_EQ(Stat(m), 0);
        const std::string log = TakeLog();
        EXPECT_TRUE(Has(log, c.model == 2 ? " Using model: msRRHO-1\n  ThermoMSRRHOWcutoff1=2000.00000000 cm^-1\n"
                                          : "  ThermoMSRRHOWalpha2=4.00000000\n"));
        const std::size_t vib = log.find("Vibrational motion.");
        ThermoExpectRel(ThermoValue(log.substr(vib), "   S=", 2), c.s, 1e-7);
        ThermoExpectRel(ThermoValue(log.substr(vib), "   U=", 0), c.u, 1e-7);
    }
    m.thermo.ThermoModel = 4;
    EXPECT_EXIT(Stat(m), testing::ExitedWithCode(1), Literal("Unknown thermodynamic model 4"));
}

TEST_F(Thermo, LinearAndSingleAtoms)
{
    // Carbon dioxide is D-infinity-h (sigma 2): the log's 14.447 cal/(mol K) of a
    // C-infinity-v search less R ln 2.
    Molecule& c = WithModes("CO2", Co2Xyz, "gaussian/CO2_opt_hess_g09.log");
    ASSERT_EQ(Stat(c, "Pressure=1.0"), 0);
    std::string log = TakeLog();
    EXPECT_TRUE(Has(log, "    Point group: Dinfh\n    Rotational symmetry number: 2\n    Linear molecule.\n"));
    const std::size_t rot = log.find("Rotational motion.");
    ThermoExpectRel(ThermoValue(log.substr(rot), "   S=", 2), 13.069659, 1e-7);
    // Four vibrations of a linear molecule, also with the rotation skipped: the
    // principal moments tell that it is linear, and no bend is lost.
    const double z4 = (667.501162 * 2 + 1414.640559 + 2519.604397) / 2.0 * 100 * 4.5563352529120097e-8;
    ThermoExpectRel(ThermoValue(log, "   ZPVE=", 0), z4, 1e-8);
    ASSERT_EQ(Stat(c, "CalcRot=false"), 0);
    log = TakeLog();
    EXPECT_TRUE(Has(log, " Rotational motion.\n   Skipped by user request.\n"));
    ThermoExpectRel(ThermoValue(log, "   ZPVE=", 0), z4, 1e-8);

    // Argon at 1 bar (the default pressure): translation and the electronic state.
    Molecule& a = XyzMolecule("Ar", "Ar 0.0 0.0 0.0\n");
    ASSERT_EQ(Stat(a), 0);
    log = TakeLog();
    EXPECT_FALSE(Has(log, "Rotational motion."));
    EXPECT_FALSE(Has(log, "Vibrational motion."));
    const double s1 = ThermoValue(log, "S    ", 1);
    ThermoExpectRel(s1, 154.8501, 1e-6);
    ThermoExpectRel(ThermoValue(log, "[H(T)-H(0)]", 1), 6197.39, 1e-6);
    a.SpinMult = 3;
    ASSERT_EQ(Stat(a), 0);
    log = TakeLog();
    EXPECT_TRUE(Has(log, " Electronic motion.\n    Q= 3.00000000e+00 \n"));
    EXPECT_NEAR(ThermoValue(log, "S    ", 1) - s1, 9.1344, 5e-5);  // R ln 3
    // A heavy atom at 1 K and 1000 atm leaves the classical limit.
    ASSERT_EQ(Stat(a, "Temperature=1 Pressure=1000.0"), 0);
    EXPECT_TRUE(Has(TakeLog(), "    Warning! Integration can result in large uncertainty!\n"
                               "    Condition  "));
}

// The translations and rotations are the 6 (linear: 5) frequencies nearest zero by
// magnitude: a saddle point's imaginary frequency is never one of them, nor is a
// residual rotation of a few cm^-1 a vibration. numpy: tests/fixtures/thermo_reference.py.
TEST_F(Thermo, FrequenciesThatAreNotUsed)
{
    Molecule& m = WithModes("H2O", WaterXyz, "gaussian/HOH_freq2.log");
    const double saddle[] = {-400.0, 0.5, 1.2, 2.0, 3.1, 4.0, 6.0, 3800.0, 3900.0};
    for (int j = 0; j < 9; j++) m.vib.VmodFreq[j] = saddle[j];
    ASSERT_EQ(Stat(m), 0);
    std::string log = TakeLog();
    EXPECT_TRUE(Has(log, " Vibrational motion.\n  Scale factor for frequencies: 1.00000000\n"
                         "  Warning! Imaginary frequencies are left out: -4.000000e+02 cm^-1\n"
                         "    ZPVE=1.75418907e-02 Hartree/Particle"))
        << log;
    const std::size_t vib = log.find("Vibrational motion.");
    EXPECT_NEAR(ThermoValue(log.substr(vib), "   S=", 1), 2.8523459855e-06, 1e-12);  // not 37.8
    EXPECT_FALSE(Has(log, "below cutoff"));
    // Several imaginary frequencies share the one line; a frequency not above the
    // cut-off keeps its own warning.
    const double two[] = {-0.2, 0.1, -0.3, 0.4, 0.0, 0.7, -950.5, -30.0, 1622.3};
    for (int j = 0; j < 9; j++) m.vib.VmodFreq[j] = two[j];
    m.thermo.ThermoFreqCutoff = 2000.0;
    ASSERT_EQ(Stat(m), 0);
    log = TakeLog();
    EXPECT_TRUE(Has(log, "  Warning! Imaginary frequencies are left out: -3.000000e+01 -9.505000e+02 cm^-1\n"
                         "  Warning, vibrational frequency 1.622300e+03 is below cutoff value (2.000000e+03) "
                         "and will be ignored!\n    ZPVE=0.00000000e+00 Hartree/Particle"))
        << log;
    // A scale factor of 0 leaves no oscillator.
    m.thermo.ThermoFreqCutoff = 0.0;
    m.thermo.ThermoFreqScale = 0.0;
    ASSERT_EQ(Stat(m), 0);
    log = TakeLog();
    EXPECT_TRUE(Has(log, "  Warning, vibrational frequency 1.622300e+03 is below cutoff value"));
    EXPECT_TRUE(Has(log, "    ZPVE=0.00000000e+00 Hartree/Particle"));
    m.vib.VmodFreq = VibVector{};
    ASSERT_EQ(Stat(m), 0);
    EXPECT_TRUE(Has(TakeLog(), " Vibrational motion.\n  Scale factor for frequencies: 0.00000000\n"
                               "   No vibrational frequencies were found!\n"));
}

TEST_F(Thermo, KeysAndSettings)
{
    Molecule& m = WithModes("H2O", WaterXyz, "gaussian/HOH_freq2.log");
    const struct {
        const char* keys;
        const char* message;
    } bad[] = {
        {"CalcRot=maybe", "Invalid CalcRot value 'maybe'\n"},
        {"Temperature=0", "Invalid Temperature value '0'\n"},
        {"Pressure=0.0", "Invalid Pressure value '0.0'\n"},
        {"Temperature=-1", "Invalid Temperature value '-1'\n"},
        {"Temperature=300K", "Invalid Temperature value '300K'\n"},
        {"Temperature=1e999", "Invalid Temperature value '1e999'\n"},
        {"Pressure=nan", "Invalid Pressure value 'nan'\n"},
        {"Calcrot=true", "Invalid keyword 'Calcrot'\n"},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(Stat(m, b.keys), 1) << b.keys;
        const std::string log = TakeLog();
        EXPECT_TRUE(Has(log, b.message)) << b.keys << "\n" << log;
        EXPECT_FALSE(Has(log, "Thermodynamic functions for")) << b.keys;
    }
    EXPECT_EQ(Stat(m, "Temperature=300 CalcTrans=false CalcVib=false CalcEl=false"), 0);
    const std::string log = TakeLog();
    EXPECT_TRUE(Has(log, " Temperature:    3.00000000e+02 K\n"));
    EXPECT_TRUE(Has(log, " Translational motion.\n   Skipped by user request.\n"));
    EXPECT_TRUE(Has(log, " Electronic motion.\n   Skipped by user request.\n"));
    // Settings of the BASE field that pass its checks at 0.
    Cfg.Temperature = 0.0;
    EXPECT_EQ(Stat(m), 1);
    EXPECT_TRUE(Has(TakeLog(), "Invalid Temperature value '0'\n"));
    EXPECT_EQ(Stat(m, "Temperature=298.15"), 0);
    Cfg.Temperature = 298.15;
    Cfg.Pressure = 0.0;
    EXPECT_EQ(Stat(m), 1);
    EXPECT_TRUE(Has(TakeLog(), "Invalid Pressure value '0'\n"));
}

// The top type follows from the principal moments where the point group found at
// the tolerance in use says otherwise. numpy: tests/fixtures/thermo_reference.py.
TEST_F(Thermo, TopTypeFromTheMomentsOfInertia)
{
    // Carbon dioxide of an ORCA output, 2.4e-5 Angstrom off a straight line: C1 at
    // the default SymTol, but linear, centrosymmetric, with four vibrations (the
    // frequencies of its Hessian, VMOD DIAGF2MC). Not an asymmetric top of
    // A = 1e14 MHz and S = 157.9 J/(mol K).
    Molecule& c = XyzMolecule("CO2", "O -1.1592704357 -0.0004539300 -0.0003993400\n"
                                     "C 0.0000360900 -0.0000159400 0.0000029300\n"
                                     "O 1.1593343457 0.0004698700 0.0003964100\n");
    const double nu[] = {-14.890411, -14.682036, -3.272700, 7.730740, 7.843849,
                         666.561475, 666.592343, 1415.435140, 2518.020756};
    VibMake(c.vib.VmodFreq, 9);
    for (int j = 0; j < 9; j++) c.vib.VmodFreq[j] = nu[j];
    ASSERT_EQ(Stat(c, "Pressure=1.0"), 0);
    std::string log = TakeLog();
    EXPECT_TRUE(Has(log, "    Point group: C1\n"
                         "    Warning! The principal moments of inertia are not those of point group C1: "
                         "the top type follows from the moments.\n"
                         "    Rotational symmetry number: 2\n    Linear molecule.\n"))
        << log;
    EXPECT_FALSE(Has(log, "Imaginary"));
    ThermoExpectRel(ThermoValue(log, "S    ", 1), 213.60686265, 1e-8);
    const std::size_t vib = log.find("Vibrational motion.");
    ThermoExpectRel(ThermoValue(log.substr(vib), "   S=", 1), 2.98517031, 1e-8);

    // The same line with unequal ends (O=C=S) has symmetry number 1; at a SymTol
    // whose final tolerance (1e-6 Angstrom) its bend of 1e-5 Angstrom breaks, the
    // plane of its atoms alone (Cs).
    Molecule& s = XyzMolecule("OCS", "O -1.16 0.0 0.0\nC 0.0 0.00001 0.0\nS 1.56 0.0 0.0\n");
    Cfg.SymTol = 0.1;
    ASSERT_EQ(Stat(s, "CalcVib=false"), 0);
    Cfg.SymTol = 2.0;
    EXPECT_TRUE(Has(TakeLog(), "    Point group: Cs\n    Warning! The principal moments of inertia are not "
                               "those of point group Cs: the top type follows from the moments.\n"
                               "    Rotational symmetry number: 1\n    Linear molecule.\n"));

    // Ammonia with one hydrogen moved by 5e-5 Angstrom: C1, but the moments of a
    // symmetric top; and the symmetric top of an exact C3v molecule needs no note.
    const char* nh3 = "N 0.0 0.0 0.38\nH 0.94 0.0 0.0\nH -0.47 0.81406387955960 0.0\n";
    Molecule& n = XyzMolecule("NH3", std::string(nh3) + "H -0.47005 -0.81406387955960 0.0\n");
    ASSERT_EQ(Stat(n, "CalcVib=false"), 0);
    log = TakeLog();
    EXPECT_TRUE(Has(log, "    Point group: C1\n    Warning! The principal moments of inertia are not "
                         "those of point group C1: the top type follows from the moments.\n"
                         "    Rotational symmetry number: 1\n    Oblate symmetric top."))
        << log;
    // A bent molecule stays an asymmetric top without a warning.
    Molecule& w = XyzMolecule("H2O", WaterXyz);
    ASSERT_EQ(Stat(w, "CalcVib=false"), 0);
    log = TakeLog();
    EXPECT_TRUE(Has(log, "    Point group: C2v\n    Rotational symmetry number: 2\n    Asymmetric top.\n"));
    EXPECT_FALSE(Has(log, "Warning!"));
    // Read again with one O-H bond longer (MOLXYZ), it has the plane of its atoms
    // alone: the group found for the earlier coordinates is not used.
    UseInput("<x>\nO 0.0 0.0 0.1173\nH 0.0 0.7572 -0.4692\nH 0.0 -0.8072 -0.5079\n</x>\n");
    ASSERT_EQ(XyzReadNative(w, InpPath, "<x>", "</x>", 0), 0);
    TakeLog();
    ASSERT_EQ(Stat(w, "CalcVib=false"), 0);
    EXPECT_TRUE(Has(TakeLog(), "    Point group: Cs\n    Rotational symmetry number: 1\n    Asymmetric top.\n"));
}

TEST_F(Thermo, TopsAndDataWithoutAPartitionFunction)
{
    // Ammonia with an exact three-fold axis: an oblate top, where (2B - A - C)/(A - B)
    // has no value; Ray's parameter, +1, is shown.
    Molecule& n = XyzMolecule("NH3", "N 0.0 0.0 0.38\nH 0.94 0.0 0.0\n"
                                     "H -0.47 0.81406387955960 0.0\nH -0.47 -0.81406387955960 0.0\n");
    ASSERT_EQ(Stat(n), 0);
    EXPECT_TRUE(Has(TakeLog(), "    Point group: C3v\n    Rotational symmetry number: 3\n"
                               "    Oblate symmetric top. Kappa=1.000000\n"));
    // Atoms on one point have no mean rotational constant for msRRHO.
    Molecule& p = XyzMolecule("H3", "H 0.0 0.0 0.0\nH 0.0 0.0 0.0\nH 0.0 0.0 0.0\n");
    p.thermo.ThermoModel = 2;
    VibMake(p.vib.VmodFreq, 9);
    p.vib.VmodFreq[8] = 4000.0;
    EXPECT_EXIT(Stat(p, "CalcRot=false"), testing::ExitedWithCode(1),
                Literal("ThermoCalc> Mean rotational constant of m is 0"));
    Molecule& e = ZmMolecule("H2O");
    EXPECT_EXIT(Stat(e), testing::ExitedWithCode(1), Literal("No atoms have been defined!"));
}
