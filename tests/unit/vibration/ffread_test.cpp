// Readers of Cartesian force fields: the Gaussian archives of real logs give the
// frequencies the logs print (reference: numpy, tests/fixtures/vib_reference.py);
// the same matrix read through every layout is the same bit for bit; real CFOUR and
// ORCA files; the archive parser's edge cases and error codes; refused fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/parser.h"
#include "vibtest.h"
#include "vibration/ffread.h"
#include "vibration/gaussarch.h"
#include "vibration/vmod.h"

namespace {
class FfRead : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};

// The archive reader on a file or a field, with the keys of a command line.
int Arch(Molecule& m, const std::string& path, int mode, const char* keys = "")
{
    InpLine line;
    ParseLine((std::string("F2C m GAUSSIANARCH f ") + keys).c_str(), line);
    return ReadGaussArch(&m, path.c_str(), nullptr, mode, &line);
}

int ArchText(Molecule& m, const std::string& text, int mode = GaussArchF2C)
{
    UseInput("<f>\n" + text + "</f>\n");
    return ReadGaussArch(&m, "<f>", "</f>", mode, nullptr);
}

// A molecule of n real atoms without coordinates: enough for the readers.
Molecule& Bare(std::int64_t n)
{
    Molecule& m = ZmMolecule("H2O");
    m.atoms.realAtomCount = n;
    return m;
}

std::string Num(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

// The lower triangle of F2C in the FREEFC layout, one row a line.
std::string FreeText(const VibMatrix& f)
{
    std::string s;
    for (std::int64_t r = 0; r < f.dim; r++) {
        for (std::int64_t c = 0; c <= r; c++) s += " " + Num(f(r, c));
        s += "\n";
    }
    return s;
}

// The full matrix in the layout of CFOUR's FCM file: a header, three numbers a line.
std::string FcmText(const VibMatrix& f)
{
    std::string s = "    3   13.9999\n";
    for (std::size_t k = 0; k < f.v.size(); k += 3)
        s += Num(f.v[k]) + " " + Num(f.v[k + 1]) + " " + Num(f.v[k + 2]) + "\n";
    return s;
}

// The lower triangle as a CFOUR log prints it: column blocks of six, a header of
// labels and a blank line before each block, a ten-column label before each row.
std::string CfourLogText(const VibMatrix& f)
{
    std::string s;
    for (std::int64_t c0 = 0; c0 < f.dim; c0 += 6) {
        s += "           O #1 x      O #1 y      O #1 z\n\n";
        for (std::int64_t r = c0; r < f.dim; r++) {
            char label[32];
            std::snprintf(label, sizeof label, " X #%ld %c   ", static_cast<long>(r / 3 + 1),
                          "xyz"[r % 3]);
            s += label;
            for (std::int64_t c = c0; c <= std::min(r, c0 + 5); c++) s += " " + Num(f(r, c));
            s += "\n";
        }
    }
    return s;
}

// Doubles as the integer pairs of an FJOBARC dump, low 32 bits first.
std::vector<std::int32_t> FfreadPairs(const std::vector<double>& v)
{
    std::vector<std::int32_t> ints;
    for (double d : v) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        ints.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
        ints.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 32)));
    }
    return ints;
}

// A record of an FJOBARC dump: its name, then four integers a line.
std::string FjaText(const char* record, const std::vector<double>& v)
{
    std::string s = "GRADIENT\n1 2 3 4\n" + std::string(record) + "\n";
    const std::vector<std::int32_t> ints = FfreadPairs(v);
    for (std::size_t k = 0; k < ints.size(); k += 4) {
        for (std::size_t j = k; j < k + 4 && j < ints.size(); j++)
            s += (j > k ? " " : "") + std::to_string(ints[j]);
        s += "\n";
    }
    return s;
}

struct ArchiveCase {
    const char* file;
    const char* formula;
    const char* xyz;
    int zero;                  // translations and rotations
    std::vector<double> numpy; // vibrations, numpy from the archive's lower triangle
    std::vector<double> log;   // the same, as the log prints them
};
} // namespace

TEST_F(FfRead, ArchivesGiveTheFrequenciesOfTheirLogs)
{
    const ArchiveCase cases[] = {
        {"gaussian/HOH_freq2.log", "H2O", WaterXyz, 6,
         {1622.303071, 3803.299577, 3937.524657},
         {1622.3030, 3803.2996, 3937.5246}},
        {"gaussian/C2H6_hess_g09.log", "C2H6", EthaneXyz, 6,
         {320.661872, 820.448773, 820.552149, 1038.968397, 1203.668697, 1203.748629,
          1378.969794, 1417.362888, 1475.325397, 1475.346273, 1475.928346, 1475.955219,
          3054.965336, 3056.706083, 3135.373173, 3135.567599, 3155.925333, 3156.125178},
         {320.6616, 820.4487, 820.5521, 1038.9684, 1203.6687, 1203.7486, 1378.9697, 1417.3629,
          1475.3254, 1475.3463, 1475.9284, 1475.9552, 3054.9653, 3056.7061, 3135.3732, 3135.5676,
          3155.9253, 3156.1252}},
        {"gaussian/CO2_opt_hess_g09.log", "CO2", Co2Xyz, 5,
         {667.501162, 667.501162, 1414.640559, 2519.604397},
         {667.5012, 667.5012, 1414.6406, 2519.6044}},
    };
    for (const ArchiveCase& c : cases) {
        SCOPED_TRACE(c.file);
        Molecule& m = XyzMolecule(c.formula, c.xyz);
        ASSERT_EQ(Arch(m, DataFile(c.file), GaussArchF2C), 0);
        EXPECT_TRUE(Has(TakeLog(), " Found archive entry.\n ...Ok\n\n"));
        ASSERT_EQ(CalcVmod(&m, 0), 0);
        const std::vector<double> f = Freqs(m);
        ASSERT_EQ(f.size(), static_cast<std::size_t>(MolVibDim(m)));
        for (std::size_t j = 1; j < f.size(); j++) EXPECT_LE(f[j - 1], f[j]);
        // Unprojected translations and rotations stay within 12 cm^-1 of zero.
        for (int j = 0; j < c.zero; j++) EXPECT_LT(std::fabs(f[static_cast<std::size_t>(j)]), 12.0);
        for (std::size_t k = 0; k < c.numpy.size(); k++) {
            const double v = f[static_cast<std::size_t>(c.zero) + k];
            EXPECT_NEAR(v, c.numpy[k], 1e-5);
            EXPECT_NEAR(v, c.log[k], 1e-3);
        }
        for (double s : m.vib.LmcS.v) EXPECT_EQ(s, 1.0);
    }
}

TEST_F(FfRead, ArchiveEntriesAndKeys)
{
    Molecule& m = Bare(3);
    const std::string log = DataFile("gaussian/HOH_freq2.log");
    // The first entry has no NImag=: the search runs on into the second.
    ASSERT_EQ(Arch(m, log, GaussArchF2C), 0);
    const std::vector<double> first = m.vib.F2C.v;
    EXPECT_EQ(m.vib.F2C(0, 0), 0.53964069);
    EXPECT_EQ(m.vib.F2C(1, 1), 6.0e-08);
    EXPECT_EQ(m.vib.F2C(8, 8), 0.08379033);
    EXPECT_EQ(m.vib.F2C(2, 0), -0.10989989);
    EXPECT_EQ(m.vib.F2C(0, 2), -0.10989989);
    TakeLog();
    ASSERT_EQ(Arch(m, log, GaussArchF2C, "Entry=1 Entry=0x2"), 0);
    EXPECT_EQ(m.vib.F2C.v, first);
    EXPECT_TRUE(Has(TakeLog(), " Found archive entry.\n  Found archive entry.\n ...Ok"));
    EXPECT_EQ(Arch(m, log, GaussArchF2C, "Entry=3"), 1);
    EXPECT_TRUE(Has(TakeLog(), " Expected 45 force constants, but found 0\n"));

    // A bad value fails; an unknown key fails too, and the force field of the last
    // read stays.
    ASSERT_EQ(Arch(m, log, GaussArchF2C), 0);
    TakeLog();
    const struct {
        const char* keys;
        const char* message;
    } bad[] = {
        {"Entry=0", "Invalid Entry value '0'\n"},
        {"Entry=2x", "Invalid Entry value '2x'\n"},
        {"Entry=-1", "Invalid Entry value '-1'\n"},
        {"Entry=99999999999999999999", "Invalid Entry value '99999999999999999999'\n"},
        {"Entyr=2", "Invalid keyword 'Entyr'\n"},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(Arch(m, log, GaussArchF2C, b.keys), 1) << b.keys;
        const std::string text = TakeLog();
        EXPECT_TRUE(Has(text, b.message)) << text;
        EXPECT_FALSE(Has(text, "Initializing")) << text;
        EXPECT_EQ(m.vib.F2C.v, first);
    }
}

TEST_F(FfRead, CubicSectionsOfRealArchivesAreRefused)
{
    // Anharmonic archives hold more values after the forces than the cubic field
    // has; harmonic ones end in "\\\@", a single separator.
    Molecule& w = Bare(3);
    EXPECT_EQ(Arch(w, DataFile("gaussian/HOH_freq2.log"), GaussArchF3C), 105);
    EXPECT_TRUE(Has(TakeLog(), " Initializing F3C: 165 force constants (0.00 MiB).\n"));
    Molecule& e = Bare(8);
    EXPECT_EQ(Arch(e, DataFile("gaussian/C2H6_hess_g09.log"), GaussArchF3C), 108);
    EXPECT_EQ(Arch(e, DataFile("gaussian/C2H6_hess_g09.log"), GaussArchF3C, "Entry=3"), 1);
    EXPECT_TRUE(Has(TakeLog(), " Expected 2600 force constants, but found 0\n"));
}

TEST_F(FfRead, ArchiveParserEdgeCases)
{
    // Two atoms: 21 quadratic and 56 cubic constants.
    Molecule& m = Bare(2);
    std::string quad;
    for (int k = 1; k <= 21; k++) quad += (k > 1 ? "," : "") + std::to_string(k) + ".5";
    const std::string head = " 1\\1\\GINC\\Freq\\\\#P\\\\title\\\\0,1\\H\\H\\\\NImag=0\\\\";

    // Line ends with the leading blank of the next line are not there: a wrap inside
    // "NImag=" and inside a number.
    const std::string wrapped = " 1\\1\\GINC\\Freq\\\\x\\\\NIm\n ag=0\\\\1.5,2.5,3.\n 5," +
                                quad.substr(quad.find(",4.5") + 1) + "\\\\1.\\\\@\n";
    ASSERT_EQ(ArchText(m, wrapped), 0);
    for (int r = 0, k = 1; r < 6; r++)
        for (int c = 0; c <= r; c++, k++) {
            EXPECT_EQ(m.vib.F2C(r, c), k + 0.5);
            EXPECT_EQ(m.vib.F2C(c, r), k + 0.5);
        }
    // ",," is one value 0.0; '|' separates as '\' does.
    std::string withEmpty = quad;
    withEmpty.replace(withEmpty.find("2.5"), 3, "");
    ASSERT_EQ(ArchText(m, " 1|1|GINC|Freq||NImag=0||" + withEmpty + "||@\n"), 0);
    EXPECT_EQ(m.vib.F2C(1, 0), 0.0);
    EXPECT_EQ(m.vib.F2C(1, 1), 3.5);

    const struct {
        std::string section;
        int mode;
        int code;
    } bad[] = {
        {quad + ",22.5\\\\", GaussArchF2C, 101},
        {"1.5,x," + quad.substr(8) + "\\\\", GaussArchF2C, 102},
        {"1.50000000000000000000," + quad.substr(4) + "\\\\", GaussArchF2C, 103},
        {"1.5\\2.5\\\\", GaussArchF2C, 104},
        // The cubic reader scans the quadratic section and still refuses a single
        // separator there.
        {"1.5\\2.5\\\\", GaussArchF3C, 104},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(ArchText(m, head + b.section + "\n", b.mode), b.code) << b.section;
        EXPECT_TRUE(Has(TakeLog(), " Format error.\n  Last string: ")) << b.section;
    }

    // Cubic section: 56 values fill F3C in the order of its tetrahedron.
    std::string cubic;
    for (int k = 1; k <= 56; k++) cubic += (k > 1 ? "," : "") + std::to_string(k) + ".";
    ASSERT_EQ(ArchText(m, head + quad + "\\\\0.,0.\\\\" + cubic + "\\\\@\n", GaussArchF3C), 0);
    EXPECT_EQ(m.vib.F3C.at(0, 0, 0), 1.0);
    EXPECT_EQ(m.vib.F3C.at(1, 0, 0), 2.0);
    EXPECT_EQ(m.vib.F3C.get(0, 5, 5), 51.0);  // the 51st of the tetrahedron
    EXPECT_EQ(m.vib.F3C.at(5, 5, 5), 56.0);
    // An error in the cubic section is reported with the line of one further read.
    EXPECT_EQ(ArchText(m, head + quad + "\\\\0.\\\\" + cubic + ",57.\\\\@\nnext line\n",
                       GaussArchF3C),
              105);
    EXPECT_TRUE(Has(TakeLog(), " Format error.\n  Last string: next line\n"));
}

TEST_F(FfRead, EveryLayoutGivesTheSameMatrix)
{
    Molecule& m = Bare(3);
    ASSERT_EQ(Arch(m, DataFile("gaussian/HOH_freq2.log"), GaussArchF2C), 0);
    const VibMatrix ref = m.vib.F2C;
    // struct.pack("<d", 0.53964069) read as two "<i": the low word first.
    EXPECT_EQ(FfreadPairs({0.53964069}), (std::vector<std::int32_t>{-1922792949, 1071727804}));
    const struct {
        const char* name;
        int (*read)(Molecule*, const char*, const char*);
        std::string text;
    } layouts[] = {
        {"FREEFC", ReadF2CFree, FreeText(ref)},
        {"CFOURFCM", ReadF2CCfourFcm, FcmText(ref)},
        {"CFOURLOG", ReadF2CCfourLog, CfourLogText(ref)},
        {"CFOURFJA64", ReadF2CCfourFja64, FjaText("D2EZORDR", ref.v)},
    };
    for (const auto& l : layouts) {
        VibFill(m.vib.F2C, 7.0);
        EXPECT_EQ(ReadText(l.read, m, l.text), 0) << l.name;
        EXPECT_EQ(m.vib.F2C.v, ref.v) << l.name;
    }
}

TEST_F(FfRead, RealCfourAndOrcaFiles)
{
    // The Cartesian part of the Hessian that a CFOUR log prints for C10H10.
    Molecule& d = Bare(20);
    ASSERT_EQ(ReadF2CCfourLog(&d, DataFile("cfour/dvb_ir_hessian.txt").c_str(), nullptr), 0);
    EXPECT_EQ(d.vib.F2C(0, 0), -0.121616);
    EXPECT_EQ(d.vib.F2C(1, 0), -0.010302);
    EXPECT_EQ(d.vib.F2C(0, 1), -0.010302);
    EXPECT_EQ(d.vib.F2C(1, 1), -0.047889);
    EXPECT_EQ(d.vib.F2C(59, 59), 0.013276);

    // ORCA's water Hessian: both triangles as written, which differ.
    Molecule& w = XyzMolecule("H2O", OrcaWaterXyz);
    ASSERT_EQ(ReadF2COrcaHess(&w, DataFile("orca/H2O_hess_orca.hess").c_str(), nullptr), 0);
    EXPECT_EQ(w.vib.F2C(0, 1), 1.5204092123E-04);
    EXPECT_EQ(w.vib.F2C(1, 0), 1.5020093736E-04);
    EXPECT_EQ(w.vib.F2C(8, 8), -6.5091787531E-05);
    ASSERT_EQ(CalcVmod(&w, 0), 0);
    const double orca[] = {1646.22, 3865.39, 3963.01};
    for (int k = 0; k < 3; k++) EXPECT_NEAR(w.vib.VmodFreq[6 + k], orca[k], 0.1);
}

TEST_F(FfRead, RefusedFields)
{
    Molecule& m = Bare(3);
    ASSERT_EQ(Arch(m, DataFile("gaussian/HOH_freq2.log"), GaussArchF2C), 0);
    const VibMatrix ref = m.vib.F2C;
    const std::string free = FreeText(ref), fcm = FcmText(ref), clog = CfourLogText(ref);
    std::string longItem = "1." + std::string(48, '0');
    std::string orca = ReadFile(DataFile("orca/H2O_hess_orca.hess"));
    auto replaced = [](std::string s, const std::string& from, const std::string& to) {
        return s.replace(s.find(from), from.size(), to);
    };
    std::vector<double> v80(ref.v.begin(), ref.v.end() - 1);
    // Row 7 in the second column block (columns 7 to 9) with four numbers: the
    // count is still below 45 there, but the row runs past its diagonal and past
    // the matrix; a row of the first block one number past its diagonal.
    std::string overrun = clog;
    overrun.insert(overrun.find('\n', overrun.rfind(" X #3 x ")), " 1.0 2.0 3.0");
    std::string shortRows;
    for (int k = 0; k < 13; k++) shortRows += " X #" + std::to_string(k / 3 + 1) + " x    1.0\n";
    std::string pastDiagonal = clog;
    pastDiagonal.insert(pastDiagonal.find('\n', pastDiagonal.find(" X #1 x ")), " 1.0");
    const struct {
        const char* name;
        int (*read)(Molecule*, const char*, const char*);
        std::string text;
        const char* message;
    } cases[] = {
        {"FREEFC extra value", ReadF2CFree, free + "0.5\n", " Format error.\n"},
        {"FREEFC not a number", ReadF2CFree, "1.0 x\n", " Format error.\n  Last string: 1.0 x\n"},
        {"FREEFC 50 characters", ReadF2CFree, longItem + "\n", " Format error.\n"},
        {"FREEFC 49 characters, too few", ReadF2CFree, longItem.substr(1) + "\n",
         " Expected 45 force constants, but found 1\n"},
        {"CFOURFCM two numbers", ReadF2CCfourFcm, "head\n1.0 2.0\n",
         "Invalid format of string: 1.0 2.0\n\n  Format error.\n"},
        {"CFOURFCM too few", ReadF2CCfourFcm, "head\n1.0 2.0 3.0\n",
         " Invalid number of force constants have been found: 3 (expected 81)"},
        {"CFOURLOG too many", ReadF2CCfourLog, clog + " H #3 z    1.0\n",
         " Too many force constants have been found (at least 46), expected 45."},
        {"CFOURLOG row past the matrix", ReadF2CCfourLog, overrun,
         " Format error.\n  Last string:  X #3 x "},
        {"CFOURLOG row past its diagonal", ReadF2CCfourLog, pastDiagonal,
         " Format error.\n  Last string:  X #1 x "},
        // One number a row: both blocks end after 12 of the 45 numbers, and the 13th
        // would go to row 12 of a 9 x 9 matrix.
        {"CFOURLOG row after the last block", ReadF2CCfourLog, shortRows,
         " Format error.\n  Last string:  X #5 x    1.0\n"},
        {"CFOURFJA64 three integers", ReadF2CCfourFja64, "D2EZORDR\n1 2 3\n",
         "Invalid format of string: 1 2 3\n\n  Format error.\n"},
        {"CFOURFJA64 two doubles for one", ReadF2CCfourFja64, FjaText("D2EZORDR", v80) + "1 2 3 4\n",
         "Invalid format of string: 1 2 3 4\n"},
        {"CFOURFJA64 not a number", ReadF2CCfourFja64, "D2EZORDR\n0 2146959360\n",
         "Invalid format of string: 0 2146959360\n"},
        // A signalling NaN (exponent all ones, quiet bit clear) and minus infinity,
        // refused by their bits: a comparison of the signalling NaN would trap.
        {"CFOURFJA64 signalling NaN", ReadF2CCfourFja64, "D2EZORDR\n1 2146435072\n",
         "Invalid format of string: 1 2146435072\n"},
        {"CFOURFJA64 minus infinity", ReadF2CCfourFja64, "D2EZORDR\n0 -1048576\n",
         "Invalid format of string: 0 -1048576\n"},
        {"CFOURFJA64 no record", ReadF2CCfourFja64, FjaText("D2EZORDX", ref.v),
         " Expected 81 force constants, but found 0\n"},
        {"ORCAHESS dimension 6", ReadF2COrcaHess, replaced(orca, "$hessian\n9\n", "$hessian\n6\n"),
         "Invalid matrix dimension 6, expected 9.\n  Invalid format.\n"},
        {"ORCAHESS row past the matrix", ReadF2COrcaHess,
         replaced(orca, "     8      9.5408332400E-05   3.8800622113E-10  -4.2708989579E-10  -6.5091787531E-05",
                  "     8      9.5408332400E-05   3.8800622113E-10  -4.2708989579E-10  -6.5091787531E-05 1.0"),
         " Invalid string:      8      9.5408332400E-05"},
        {"ORCAHESS row index 9", ReadF2COrcaHess, replaced(orca, "\n    8     -3.40237", "\n    9     -3.40237"),
         " Invalid string:     9 "},
        {"ORCAHESS no block", ReadF2COrcaHess, replaced(orca, "$hessian", "$hessiam"),
         " 0 force constants have been red, 81 are expected.\n"},
    };
    for (const auto& c : cases) {
        VibFill(m.vib.F2C, 7.0);
        EXPECT_EQ(ReadText(c.read, m, c.text), 1) << c.name;
        const std::string text = TakeLog();
        EXPECT_TRUE(Has(text, c.message)) << c.name << "\n" << text;
    }
    // A block that never comes leaves F2C as it was.
    EXPECT_EQ(m.vib.F2C(0, 0), 7.0);
}

TEST_F(FfRead, TooFewAtoms)
{
    Molecule& m = Bare(1);
    EXPECT_EQ(ReadText(ReadF2CFree, m, "1.0\n"), 1);
    EXPECT_TRUE(Has(TakeLog(), "Cannot init F2C matrix for m. Number of real atoms is invalid: 1\n"));
    EXPECT_EQ(ReadText(ReadF2CCfourLog, m, "1.0\n"), 1);
    EXPECT_EQ(ReadText(ReadF2CCfourFja64, m, "1.0\n"), 1);
    EXPECT_EQ(Arch(m, DataFile("gaussian/HOH_freq2.log"), GaussArchF3C), 1);
    EXPECT_TRUE(Has(TakeLog(), "Cannot init F3C matrix for m. Number of atoms (1) is invalid.\n"));
    EXPECT_FALSE(m.vib.F2C.present());
    EXPECT_EXIT(ReadText(ReadF2CCfourFcm, m, "h\n"), testing::ExitedWithCode(1),
                Literal("Cannot init F2C matrix for m. Number of real atoms is invalid: 1"));
    EXPECT_EXIT(ReadText(ReadF2COrcaHess, m, "h\n"), testing::ExitedWithCode(1),
                Literal("Cannot init F2C for m. Number of real atoms is invalid: 1"));
}

TEST_F(FfRead, ANewAtomCountRemakesTheMatrix)
{
    Molecule& m = Bare(3);
    ASSERT_EQ(Arch(m, DataFile("gaussian/HOH_freq2.log"), GaussArchF2C), 0);
    // With four atoms the matrix is made anew for 12 coordinates, and every value
    // lands inside it.
    m.atoms.realAtomCount = 4;
    std::string text;
    for (int k = 1; k <= 78; k++) text += std::to_string(k) + ".0\n";
    ASSERT_EQ(ReadText(ReadF2CFree, m, text), 0);
    EXPECT_EQ(m.vib.F2C.dim, 12);
    EXPECT_EQ(m.vib.F2C(11, 11), 78.0);
    EXPECT_EQ(m.vib.F2C(0, 11), 67.0);
}
