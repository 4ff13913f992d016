// The BASE field: keyword kinds with their messages, special rules, defaults, and
// the molecules it creates.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "../inputfile.h"
#include "core/parser.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/threads.h"
#include "image/imgrec.h"
#include "intensity/sector.h"
#include "molecule/molecule.h"
#include "numerics/machar.h"
#include "run/base.h"
#include "run/basekeys.h"

namespace {
// Reads a BASE field made of the given lines (and the fields after it).
int ReadBase(const std::string& lines, const std::string& after = "")
{
    // The lines are wrapped in the <base> and </base> markers. Any text in after, such as molecule
    // fields, follows the closing marker, so the field reader can find the fields it names.
    UseInput("<base>\n" + lines + "</base>\n" + after);
    // The tests below see 0 on success, 1 for a missing field or a failing molecule field, and 3
    // when a listed molecule has no field.
    return ReadBaseField("<base>", "</base>");
}

// The value a number row holds now.
double Stored(const BaseKey& k)
{
    // The pointer is picked by kind: lp for Long, dp for Real and Damp, and ip otherwise. A Bit
    // row reports 1.0 when its mask is set in *ip. For example, StdVarFlags = 15 against a mask of
    // 2 gives 1.0.
    switch (k.kind) {
    case KeyKind::Long: return static_cast<double>(*k.lp);
    case KeyKind::Real:
    case KeyKind::Damp: return *k.dp;
    case KeyKind::Bit: return (*k.ip & k.bit) ? 1.0 : 0.0;
    default: return *k.ip;
    }
}
} // namespace

// Molecules made by the molecules keyword are freed after each test through MolFreeAll.
class BaseField : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};

// The table has 181 rows with unique names, and 15 of them also answer to a Fur spelling.
TEST(BaseKeys, OneRowPerKeywordAndTheFurSpellings)
{
    EXPECT_EQ(BaseKeyCount(), 181u);
    std::set<std::string> names;
    int twins = 0;
    for (std::size_t i = 0; i < BaseKeyCount(); i++) {
        const BaseKey& k = BaseKeyTable()[i];
        EXPECT_TRUE(names.insert(k.name).second) << k.name;
        if (k.furTwin) {
            twins++;
            // Skipping the first three characters turns a name like RdfDamp into FurDamp. The
            // lookup of that spelling must return the very same row, which is why FurDamp 0.5 sets
            // RdfDamp.
            std::string fur = std::string("Fur") + (k.name + 3);
            EXPECT_EQ(FindBaseKey(fur.c_str()), &k) << fur;
        }
    }
    EXPECT_EQ(twins, 15);
    // The Rdf row spelled Iterval has no Fur twin. The lookup also does not match Molecules to the
    // molecules row.
    EXPECT_EQ(FindBaseKey("FurPrintEsdIterval"), nullptr);
    EXPECT_NE(FindBaseKey("RdfPrintEsdIterval"), nullptr);
    EXPECT_EQ(FindBaseKey("Molecules"), nullptr);
    EXPECT_EQ(FindBaseKey("FurFoo"), nullptr);
}

// Every default of the table is what a fresh process holds after the start-up.
TEST_F(BaseField, TableDefaultsAreTheStartupValues)
{
    // Rows without a default must hold an empty string, and atom-pair rows must hold -1 in both
    // slots. Threads rows are skipped because their default depends on OptThreads, as checked at
    // the end of this test.
    for (std::size_t i = 0; i < BaseKeyCount(); i++) {
        const BaseKey& k = BaseKeyTable()[i];
        if (k.when == KeyDefault::None) {
            EXPECT_TRUE(k.sp->empty()) << k.name;
        } else if (k.kind == KeyKind::AtomPair) {
            EXPECT_EQ(k.ip[0], -1);
            EXPECT_EQ(k.ip[1], -1);
        } else if (k.kind != KeyKind::Threads) {
            EXPECT_EQ(Stored(k), BaseKeyDefault(k)) << k.name;
        }
    }
    // The cases below show the bit layout of StdVarFlags. StdVarSector 0 clears the bit worth 1,
    // giving 14, and StdVarRespFunc 1 adds 16, giving 30.
    EXPECT_EQ(Cfg.dampKind, 1);
    EXPECT_EQ(Cfg.StdVarFlags, 15);
    EXPECT_EQ(Cfg.StdPrintFlags, 0);
    EXPECT_EQ(Cfg.TemperatureGiven, 0);
    // 1000 eps and eps^0.33 with eps = 2^-52 (values from Python's float arithmetic).
    EXPECT_EQ(Cfg.SVDTol, 2.220446049250313e-13);
    // Only DOUBLE_EQ is used here, since the power may differ from the hand value in the last
    // bits.
    EXPECT_DOUBLE_EQ(Cfg.LsqGrdTol, 6.828499381469512e-06);
    EXPECT_EQ(Cfg.GFstep, 0.1);
    EXPECT_EQ(Cfg.MaxIter, 20);
    EXPECT_EQ(Cfg.RdfRto, -1.0);
    EXPECT_EQ(GedSector.A, 2.0 * 3.141592653589793);
    EXPECT_EQ(GedRegSector.rmax, 100.0);
    // A positive OptThreads is the CpuNum default, and 0 falls back to CpuCount(). It is reset to
    // 0 so later tests see the ordinary default.
    OptThreads = 3;
    EXPECT_EQ(BaseKeyDefault(*FindBaseKey("CpuNum")), 3.0);
    OptThreads = 0;
    EXPECT_EQ(BaseKeyDefault(*FindBaseKey("CpuNum")), CpuCount());
}

TEST_F(BaseField, ValuesOfEveryKind)
{
    // Each case pairs the lines of a field with a predicate checked after reading it.
    struct Case {
        const char* lines;
        std::function<bool()> holds;
    };
    // Taken together, the cases show the following. Integers take hex and leading-zero octal (0x10
    // = 16, 010 = 8). A '#' starts a comment, '=' may join keyword and value, and a unit word
    // after a real is accepted. Damp keeps its kind and value from separate lines in either order,
    // and a later jobname line replaces an earlier one.
    const Case cases[] = {
        {"debug 2\n", [] { return Cfg.debug == 2; }},
        {"debug 0x10\n", [] { return Cfg.debug == 16; }},
        {"MaxIter 010\n", [] { return Cfg.MaxIter == 8; }},
        {"MaxIter 5 # 10 tries\n", [] { return Cfg.MaxIter == 5; }},
        {"Temperature 300.0 K\n", [] { return Cfg.Temperature == 300.0; }},
        {"GFstep=0.05\n", [] { return Cfg.GFstep == 0.05; }},
        {"BglPSDNoiseThr -30.0\n", [] { return Cfg.BglPSDNoiseThr == -30.0; }},
        {"RotConstUnits Mhz\n", [] { return Cfg.RotConstUnits == 1; }},
        {"RotConstUnits cm\n", [] { return Cfg.RotConstUnits == 2; }},
        {"PotEUnits kcal\n", [] { return Cfg.PotEUnits == 0; }},
        {"MinMethod goldsec\n", [] { return Cfg.MinMethod == 3; }},
        {"FurDamp 0.5\n", [] { return Cfg.RdfDamp == 0.5; }},
        {"FurType modern\nRdfIntegMethod romberg\n",
         [] { return Cfg.RdfType == 0 && Cfg.RdfIntegMethod == 2; }},
        {"FurDivGfAtoms c CL\n",
         [] { return Cfg.RdfDivGfAtoms[0] == 6 && Cfg.RdfDivGfAtoms[1] == 17; }},
        {"Temperature 300.0\n", [] { return Cfg.Temperature == 300.0 && Cfg.TemperatureGiven == 1; }},
        {"damp linear\ndamp 0.5\n", [] { return Cfg.dampKind == 0 && Cfg.dampValue == 0.5; }},
        {"damp 0.5\ndamp sigma\n", [] { return Cfg.dampKind == 1 && Cfg.dampValue == 0.5; }},
        {"StdVarSector 0\n", [] { return Cfg.StdVarFlags == 14; }},
        {"StdVarSector 0\nStdVarRespFunc 1\n", [] { return Cfg.StdVarFlags == 30; }},
        {"StdPrintCorrs 7\n", [] { return Cfg.StdPrintFlags == 1; }},
        {"SecModelType const\nSecPrmA 1.5\n", [] { return GedSector.model == 3 && GedSector.A == 1.5; }},
        {"RegSecModelType sinpn\nRegSecPrmRmax 50.0\n",
         [] { return GedRegSector.model == 2 && GedRegSector.rmax == 50.0 && GedSector.rmax == 100.0; }},
        {"jobname first second\njobname third\n", [] { return Cfg.jobname == "third"; }},
    };
    // The run is reset before each case, so a value left by an earlier case cannot satisfy a later
    // predicate.
    for (const Case& c : cases) {
        FreshRun();
        ASSERT_EQ(ReadBase(c.lines), 0) << c.lines;
        EXPECT_TRUE(c.holds()) << c.lines;
    }
}

TEST_F(BaseField, WrongValuesEndTheRun)
{
    struct Case {
        const char* line;
        const char* message;
    };
    // Each case shows a rule the reader enforces. Integer rows refuse reals, and real rows need a
    // decimal point. Only one value is allowed per line. Bounds refuse zero steps, negative
    // weights, overflowing numbers and values above 1 for SVDTol. Enumerated words are matched
    // case-sensitively, so Mhz is accepted but mhz is not.
    const Case cases[] = {
        {"debug -1", "Keyword 'debug' has invalid value '-1'."},
        {"Wplot 0", "Keyword 'Wplot' has invalid value '0'."},
        {"debug", "Keyword 'debug' has no value."},
        // A value is read as written: "has no value" only for nothing after the keyword.
        {"MaxIter 20.0", "Keyword 'MaxIter' has invalid value '20.0'."},
        {"Temperature 300", "Keyword 'Temperature' has invalid value '300'. A real number is written with a decimal point."},
        {"GFstep 1", "Keyword 'GFstep' has invalid value '1'. A real number is written with a decimal point."},
        {"Temperature 298 .15", "Keyword 'Temperature' has invalid value '298'."},
        // One value a line: a number after it is refused as one before it.
        {"MaxIter 1,000", "Keyword 'MaxIter' has invalid value '000'."},
        {"MaxIter 010 5", "Keyword 'MaxIter' has invalid value '5'."},
        {"Temperature 298. 15", "Keyword 'Temperature' has invalid value '15'."},
        {"StdVarBgl 1 0", "Keyword 'StdVarBgl' has invalid value '0'."},
        {"CpuNum 2 4", "Keyword 'CpuNum' has invalid value '4'."},
        {"damp 0.5 1.0", "Keyword 'damp' has invalid value '1.0'."},
        // An excluded number or a range beside the value, before or after it.
        {"MaxIter !5 6", "Keyword 'MaxIter' has invalid value '!5'."},
        {"Temperature !298 .15", "Keyword 'Temperature' has invalid value '!298'."},
        {"damp 0.5 1-2", "Keyword 'damp' has invalid value '1-2'."},
        {"LsqAddTol 1.0e", "Keyword 'LsqAddTol' has invalid value '1.0e'."},
        {"LsqAddTol 0x1p-3", "Keyword 'LsqAddTol' has invalid value '0x1p-3'."},
        {"LsqAddTol 1,5", "Keyword 'LsqAddTol' has invalid value '1'. A real number is written with a decimal point."},
        {"CpuNum 2.0", "Keyword 'CpuNum' has invalid value '2.0'."},
        {"StdVarBgl 1.0", "Keyword 'StdVarBgl' has invalid value '1.0'."},
        {"GFsmax 0.0", "Keyword 'GFsmax' has invalid value '0.0'."},
        {"Temperature -1.5", "Keyword 'Temperature' has invalid value '-1.5'."},
        {"Temperature 1.0e999", "Keyword 'Temperature' has invalid value '1.0e999'."},
        {"TrjShiftTotalQ -1.0e999", "Keyword 'TrjShiftTotalQ' has invalid value '-1.0e999'."},
        {"Hplot 2147483648", "Keyword 'Hplot' has invalid value '2147483648'."},
        {"MaxIter 99999999999999999999", "Keyword 'MaxIter' has invalid value '99999999999999999999'."},
        {"MCRandDataSeed 0", "Keyword 'MCRandDataSeed' has invalid value '0'."},
        {"FurRto 0.0", "Keyword 'FurRto' has invalid value '0.0'."},
        // The first steps of the numerical derivatives divide their differences.
        {"RotCDerStep 0.0", "Keyword 'RotCDerStep' has invalid value '0.0'."},
        {"RestrGDerStep 0.0", "Keyword 'RestrGDerStep' has invalid value '0.0'."},
        // The weights of the functionals multiply squares of deviations.
        {"RegAlpha 1.0e51", "Keyword 'RegAlpha' has invalid value '1.0e51'."},
        {"RestrGeomAlpha -1.0", "Keyword 'RestrGeomAlpha' has invalid value '-1.0'."},
        {"PotEUnits", "Keyword 'PotEUnits' has no value(s)"},
        {"PotEUnits kj", "Keyword 'PotEUnits' has invalid value 'kj'"},
        {"RotConstUnits mhz", "Keyword 'RotConstUnits' has invalid value 'mhz'"},
        {"molecules 1 2", "Keyword 'molecules' has no value(s)"},
        {"jobname", "Keyword 'jobname' has no value(s)"},
        {"damp", "Keyword 'damp' has no value(s)"},
        {"damp 1", "Keyword 'damp' has invalid value '1'. A real number is written with a decimal point."},
        {"damp 1 .5", "Keyword 'damp' has invalid value '1'."},
        {"damp constant 0.5", "Keyword 'damp' has invalid value 'constant'"},
        {"damp -0.5", "Keyword 'damp' has invalid value '-0.5'."},
        {"StdVarBgl -2", "Keyword 'StdVarBgl' has invalid value '-2'."},
        {"RdfDivGfAtoms C", "Keyword 'RdfDivGfAtoms' has no value(s)"},
        {"RdfDivGfAtoms C Qq", "Keyword 'RdfDivGfAtoms' has invalid value 'Qq'"},
        {"CpuNum 0", "Keyword 'CpuNum' has invalid value '0'."},
        {"Molecules A", "Unknown keyword 'Molecules' in BASE!"},
        {"FurPrintEsdIterval 5", "Unknown keyword 'FurPrintEsdIterval' in BASE!"},
        // The symmetry search squares tolerances made from SymTol.
        {"SymTol 1.1e100", "Keyword 'SymTol' has invalid value '1.1e100'."},
        // The bond search multiplies the sums of covalent radii by 1 + GeomBondTol.
        {"GeomBondTol 1.1e100", "Keyword 'GeomBondTol' has invalid value '1.1e100'."},
        // The refinement drops singular values below SVDTol times the largest one.
        {"SVDTol 1.5", "Keyword 'SVDTol' has invalid value '1.5'."},
        // A refused value is quoted as written: rounded to six decimals the first
        // would read as the bound itself, the second as 0, the third as 309 digits;
        // integers keep their base and their digits beyond the range of long.
        {"LsqAddTol 1.0000000000000002", "Keyword 'LsqAddTol' has invalid value '1.0000000000000002'."},
        {"damp 1.0e308", "Keyword 'damp' has invalid value '1.0e308'."},
        {"Temperature -4.9e-324", "Keyword 'Temperature' has invalid value '-4.9e-324'."},
        {"Wplot 0x0", "Keyword 'Wplot' has invalid value '0x0'."},
        {"StdVarBgl -010", "Keyword 'StdVarBgl' has invalid value '-010'."},
        {"MaxIter -99999999999999999999", "Keyword 'MaxIter' has invalid value '-99999999999999999999'."},
    };
    // Each line runs in its own death test, so every case must end the process with code 1 and
    // exactly its message.
    for (const Case& c : cases)
        EXPECT_EXIT(ReadBase(std::string(c.line) + "\n"), testing::ExitedWithCode(1),
                    Literal(c.message))
            << c.line;
}

// The bound is inclusive: 1.0e100 is read while 1.1e100 is refused. Zero is also allowed, unlike
// GFsmax or FurRto.
TEST_F(BaseField, SymTolUpToItsBound)
{
    ASSERT_EQ(ReadBase("SymTol 1.0e100\n"), 0);
    EXPECT_EQ(Cfg.SymTol, 1e100);
    ASSERT_EQ(ReadBase("SymTol 0.0\n"), 0);
    EXPECT_EQ(Cfg.SymTol, 0.0);
}

// Duplicates are found across lines of the same field and within one comma-separated line. The
// message names the first name repeated.
TEST_F(BaseField, AMoleculeListedTwiceEndsTheRun)
{
    const std::string fields = "<A>\nformula H2O\n</A>\n<B>\nformula CO\n</B>\n";
    EXPECT_EXIT(ReadBase("molecules A B\nmolecules A\n", fields), testing::ExitedWithCode(1),
                Literal("BASE> Molecule 'A' is listed twice."));
    EXPECT_EXIT(ReadBase("molecules B,A,B\n", fields), testing::ExitedWithCode(1),
                Literal("BASE> Molecule 'B' is listed twice."));
}

// A thread count from the command line overrides CpuNum in the field and logs why. With OptThreads
// 0 the field decides, and only a count of 1 logs that SMP is switched off.
TEST_F(BaseField, ThreadsFromTheCommandLineWin)
{
    OptThreads = 2;
    CpuNum = 2;
    ASSERT_EQ(ReadBase("CpuNum 4\n"), 0);
    EXPECT_EQ(CpuNum, 2);
    EXPECT_NE(TakeLog().find(" Maximal number of threads (2) is limited by the command line "
                             "argument!\n"),
              std::string::npos);

    OptThreads = 0;
    ASSERT_EQ(ReadBase("CpuNum 4\n"), 0);
    EXPECT_EQ(CpuNum, 4);
    EXPECT_EQ(TakeLog().find("Switching SMP"), std::string::npos);
    ASSERT_EQ(ReadBase("CpuNum 1\n"), 0);
    EXPECT_EQ(CpuNum, 1);
    EXPECT_NE(TakeLog().find(" Switching SMP mode off.\n"), std::string::npos);
}

// "jobname " is 8 characters, so 491 more plus the line end make 500. With 492 the read returns 1
// and jobname keeps the 491 characters from the read before.
TEST_F(BaseField, LineLengthLimit)
{
    // 499 characters and the line end are allowed; 500 and the line end are not.
    std::string ok = "jobname " + std::string(491, 'j') + "\n";
    ASSERT_EQ(ok.size(), 500u);
    ASSERT_EQ(ReadBase(ok), 0);
    EXPECT_EQ(Cfg.jobname.size(), 491u);

    std::string tooLong = "jobname " + std::string(492, 'k') + "\n";
    TakeLog();
    EXPECT_EQ(ReadBase(tooLong), 1);
    EXPECT_NE(TakeLog().find("\n is too long! Max allowed length is 500."), std::string::npos);
    EXPECT_EQ(Cfg.jobname.size(), 491u);
}

// Comment-only, empty and blank lines make an empty field, which is read without creating
// molecules. Input without the opening marker returns 1 and prints the status line with Err to
// stdout.
TEST_F(BaseField, EmptyFieldCreatesNothingAndMissingFieldFails)
{
    ASSERT_EQ(ReadBase("# only a comment\n\n   \n"), 0);
    EXPECT_EQ(MolListCount(), 0);
    UseInput("no field here\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadBaseField("<base>", "</base>"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Reading basic information field....Err\n");
}

// Names from several lines are joined in order, and field D exists but is not listed. C has no
// molx and gets what B and A leave: 1 - 0.5 - 0.25 = 0.25. The list is emptied from Cfg once the
// molecules exist.
TEST_F(BaseField, MoleculesInListOrderOverSeveralLines)
{
    const std::string fields = "<B>\nformula CH4\nmolx 0.5\n</B>\n<A>\nformula H2O\nmolx 0.25\n</A>\n"
                               "<C>\nformula CO2\n</C>\n<D>\nformula D2\n</D>\n";
    ASSERT_EQ(ReadBase("molecules B,A\nmolecules C\n", fields), 0);
    ASSERT_EQ(MolListCount(), 3);
    EXPECT_EQ(MolList[0].name, "B");
    EXPECT_EQ(MolList[1].name, "A");
    EXPECT_EQ(MolList[2].name, "C");
    EXPECT_EQ(MolList[1].formula, "H2O");
    EXPECT_EQ(MolList[0].molx, 0.5);
    EXPECT_EQ(MolList[1].molx, 0.25);
    EXPECT_EQ(MolList[2].molx, 0.25);  // what the others leave
    EXPECT_TRUE(Cfg.molecules.empty());

    // A later field with molecules replaces them; one without leaves them alone.
    FreshRun();
    // With A = 0.25 alone given, C gets 1 - 0.25 = 0.75. A single listed molecule without molx,
    // like D later, gets 1.0.
    ASSERT_EQ(ReadBase("molecules A C\n", fields), 0);
    EXPECT_DOUBLE_EQ(MolList[1].molx, 0.75);
    ASSERT_EQ(ReadBase("debug 1\n", fields), 0);
    EXPECT_EQ(MolListCount(), 2);
    TakeLog();
    ASSERT_EQ(ReadBase("molecules D\n", fields), 0);
    EXPECT_NE(TakeLog().find(" Warning, old molecules will be deleted!\n"), std::string::npos);
    ASSERT_EQ(MolListCount(), 1);
    EXPECT_EQ(MolList[0].name, "D");
    EXPECT_EQ(MolList[0].molx, 1.0);
}

TEST_F(BaseField, FirstFailingMoleculeStopsTheSetUp)
{
    // The unknown keyword foo in A's field makes the read return 1 before B is set up. B keeps a
    // slot in the list, but its formula stays empty.
    EXPECT_EQ(ReadBase("molecules A B\n", "<A>\nformula H2O\nfoo 1\n</A>\n<B>\nformula H2\n</B>\n"), 1);
    EXPECT_TRUE(MolList[1].formula.empty());
    // Return code 3 is for a listed molecule whose field is absent from the input.
    EXPECT_EQ(ReadBase("molecules A\n", ""), 3);
}

TEST_F(BaseField, ImageFilesMakeOneRecordEach)
{
    // The list runs over two lines, separated by blanks and commas; a later field
    // without imgfiles leaves the records alone, one with imgfiles replaces them.
    const std::string s8 = std::string(VORN_TEST_DATA) + "/data/tiff/minisblack-1c-8b-le.tif";
    const std::string s16 = std::string(VORN_TEST_DATA) + "/data/tiff/minisblack-1c-16b-le.tif";
    // The same file listed twice makes two records, so three names give three records in list
    // order. The list in Cfg is emptied afterwards.
    ASSERT_EQ(ReadBase("imgfiles " + s8 + ",\t" + s16 + "\nimgfiles " + s8 + "\n"), 0);
    EXPECT_TRUE(Cfg.imgfiles.empty());
    ASSERT_EQ(ImgNum, 3);
    EXPECT_EQ(ImgFileNum, 3);
    EXPECT_EQ(ImgRecs[1].name, s16);
    EXPECT_EQ(ImgRecs[2].name, s8);
    ASSERT_EQ(ReadBase("debug 1\n"), 0);
    EXPECT_EQ(ImgNum, 3);
    ASSERT_EQ(ReadBase("imgfiles " + s16 + "\n"), 0);
    ASSERT_EQ(ImgNum, 1);
    EXPECT_EQ(ImgFind(s8.c_str()), nullptr);
    // The fixture frees only molecules, so the image records are freed here.
    ImgFreeAll();
}

TEST_F(BaseField, CommandChecksItsWords)
{
    InpLine line;
    ParseLine("BASE READ", line);
    // Words separated by blanks are refused as syntax, while the comma form with both markers
    // reads the field like ReadBaseField does.
    EXPECT_EXIT(BaseCommand(line), testing::ExitedWithCode(1), Literal("BASE: invalid syntax."));
    ParseLine("BASE LOAD a b", line);
    EXPECT_EXIT(BaseCommand(line), testing::ExitedWithCode(1),
                Literal("BASE: invalid mode, job or format type 'LOAD'"));
    UseInput("<base>\ndebug 3\n</base>\n");
    ParseLine("BASE=READ,<base>,</base>", line);
    EXPECT_EQ(BaseCommand(line), 0);
    EXPECT_EQ(Cfg.debug, 3);
}
