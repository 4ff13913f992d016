// Molecule fields read from an input file: keywords, children and mole fractions.
#include <gtest/gtest.h>

#include <string>

#include "../inputfile.h"
#include "core/settings.h"
#include "molecule/molecule.h"
#include "molecule/molfield.h"
#include "numerics/machar.h"

namespace {
// A list of molecules named in order, each to be read from the current input.
void MakeList(std::initializer_list<const char*> names)
{
    // Records are allocated first and then named in the order given. MolReadField looks for the
    // field whose tag matches the record's name.
    MolAllocAll(static_cast<int>(names.size()));
    std::size_t i = 0;
    for (const char* n : names) MolList[i++].name = n;
}
} // namespace

class MolField : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};

TEST_F(MolField, SettingsOfTheField)
{
    // The field lies between the opening and closing tags named after the record. The line
    // starting with '#' is skipped as a comment.
    UseInput("<w>\n"
             "# comment\n"
             "formula H2O\n"
             "gedmodel semi-rigid\n"
             "molx 0.25\n"
             "varx 3\n"
             "SpinMult 2\n"
             "PotType Cos2\n"
             "DynImolModel sum\n"
             "RotConstModel rrpatm-vibc\n"
             "ThermoModel msRRHO-2\n"
             "ThermoFreqScale 0.97\n"
             "ElEnergy -76.4\n"
             "GenBondsInclude 1 2 3 4\n"
             "RotB_vibc_value -1.5\n"
             "RotG_gcc_rshift 0.01\n"
             "</w>\n");
    MakeList({"w"});
    Molecule& m = MolList[0];
    // MolReadField returns 0 when the whole field was read.
    ASSERT_EQ(MolReadField(m), 0);
    EXPECT_EQ(m.formula, "H2O");
    // The formula H2O gives three real atoms: two H and one O.
    EXPECT_EQ(m.atoms.realAtomCount, 3);
    EXPECT_EQ(m.kind, MolKindStatic);
    EXPECT_EQ(m.molx, 0.25);
    EXPECT_EQ(m.varx, 3);
    EXPECT_EQ(m.SpinMult, 2);
    // Text values are stored as codes: PotType Cos2 gives 2, DynImolModel sum gives 1,
    // RotConstModel rrpatm-vibc gives 2 and ThermoModel msRRHO-2 gives 3.
    EXPECT_EQ(m.pot.PotType, 2);
    EXPECT_EQ(m.pot.DynImolModel, 1);
    EXPECT_EQ(m.rot.RotConstModel, 2);
    EXPECT_EQ(m.thermo.ThermoModel, 3);
    EXPECT_EQ(m.thermo.ThermoFreqScale, 0.97);
    EXPECT_EQ(m.ElEnergy, -76.4);
    // GenBondsInclude is read as pairs of 1-based atom numbers. The pairs (1,2) and (3,4) become
    // the 0-based atoms A = {0,2} and B = {1,3}.
    EXPECT_EQ(m.lists.genBondsA, (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(m.lists.genBondsB, (std::vector<std::int32_t>{1, 3}));
    // Axis B's vibc value lands in rotB.vibCorr. The gcc shift lands in rotC.gShift, so the last
    // letter of the key picks axis C.
    EXPECT_EQ(m.rot.rotB.vibCorr, -1.5);
    EXPECT_EQ(m.rot.rotC.gShift, 0.01);
}

// Forced bonds of atom numbers that no molecule has stay no atom: 4294967297 would
// wrap to atom 1 in 32 bits, and the lowest long has no number below it.
TEST_F(MolField, ForcedBondsBeyondEveryAtomNameNoAtom)
{
    // This line holds three pairs: (4294967297, 2), (-9223372036854775808, 1) and (0, 3). Each
    // first number becomes -1. The second numbers 2, 1 and 3 become the 0-based atoms 1, 0 and 2.
    // The 0 in the last pair also gives -1, since numbering starts at 1.
    UseInput("<w>\nformula H2O\nGenBondsInclude 4294967297 2 -9223372036854775808 1 0 3\n</w>\n");
    MakeList({"w"});
    Molecule& m = MolList[0];
    ASSERT_EQ(MolReadField(m), 0);
    EXPECT_EQ(m.lists.genBondsA, (std::vector<std::int32_t>{-1, -1, -1}));
    EXPECT_EQ(m.lists.genBondsB, (std::vector<std::int32_t>{1, 0, 2}));
}

TEST_F(MolField, RotationalConstantsInWavenumbersAreKeptInMHz)
{
    // With unit setting 2, the experimental value and the pdf parameter are multiplied by
    // 29979.2458 on reading, so 0.5 is stored as 14989.6229. The gaa value is kept as written.
    Cfg.RotConstUnits = 2;
    UseInput("<w>\nformula H2O\nRotA_exp_value 0.5\nRotA_exp_pdf_p1 2.0\n"
             "RotG_gaa_value 0.5\n</w>\n");
    MakeList({"w"});
    ASSERT_EQ(MolReadField(MolList[0]), 0);
    const RotConstAxis& a = MolList[0].rot.rotA;
    EXPECT_EQ(a.expValue, 0.5 * 29979.2458);
    EXPECT_EQ(a.pdfP1, 2.0 * 29979.2458);
    EXPECT_EQ(a.gValue, 0.5);
}

TEST_F(MolField, FormatErrorsReturnOneWithTheirMessages)
{
    struct Case {
        const char* line;
        const char* message;
    };
    // Each bad line sits between a valid formula and a molx line. "formula 12" counts as having no
    // value, and keywords are case-sensitive, so "Formula" is unknown.
    const Case cases[] = {
        {"gedmodel rigid", " Keyword 'gedmodel' has invalid value 'rigid'.\n"},
        {"gedmodel", " Keyword 'gedmodel' has no value(s).\n"},
        {"formula 12", " Keyword 'formula' has no value(s).\n"},
        {"GenBondsInclude 1 2 3", " 'GenBondsInclude': invalid number of integers.\n"},
        {"Formula H2O", " Unknown keyword 'Formula' in the field of molecule 'w'\n"},
    };
    for (const Case& c : cases) {
        UseInput(std::string("<w>\nformula H2O\n") + c.line + "\nmolx 0.5\n</w>\n");
        MakeList({"w"});
        // This first TakeLog discards earlier log text, so the log taken after the read holds only
        // this call's messages.
        TakeLog();
        EXPECT_EQ(MolReadField(MolList[0]), 1) << c.line;
        std::string log = TakeLog();
        // The log is expected to end with the specific message, then "Format error." and the
        // offending line itself.
        std::string tail = std::string(c.message) + "  Format error.\n  Last string: " + c.line + "\n";
        EXPECT_NE(log.find(tail), std::string::npos) << log;
        EXPECT_EQ(MolList[0].molx, 1.0) << c.line;  // the lines after the error are not read
    }
}

TEST_F(MolField, TagsMatchWhole)
{
    // "<MOL10>" does not open MOL1's field, because a tag must match whole. "<MOL1> " does open
    // it, since trailing blanks are allowed. "</MOL1>trailing" is not a closing tag, while
    // "</MOL1>" followed by a tab is.
    UseInput("<MOL10>\nformula H2\n</MOL10>\n<MOL1> \nformula CO\n</MOL1>trailing\nmolx 0.5\n"
             "</MOL1>\t\n");
    MakeList({"MOL1"});
    // The read fails at the unknown line, but the formula read before that line is kept.
    ASSERT_EQ(MolReadField(MolList[0]), 1);  // "</MOL1>trailing" is a data line
    EXPECT_EQ(MolList[0].formula, "CO");
    EXPECT_NE(TakeLog().find("Unknown keyword '</MOL1>trailing'"), std::string::npos);
}

TEST_F(MolField, MissingFieldAndTooLongLine)
{
    // Code 3 means the opening tag was never found; it is distinct from the format-error code 1.
    UseInput("<other>\n</other>\n");
    MakeList({"w"});
    EXPECT_EQ(MolReadField(MolList[0]), 3);
    EXPECT_NE(TakeLog().find(" Opening tag '<w>' has not been found.\n"), std::string::npos);

    // The record is still named w from the first half. The line is 9 characters for "ElEnergy ",
    // plus 490 digits, plus 2 for ".0", which makes 501 and is one over the limit.
    UseInput("<w>\nformula H2O\nElEnergy " + std::string(490, '1') + ".0\n</w>\n");
    EXPECT_EQ(MolReadField(MolList[0]), 1);
    EXPECT_NE(TakeLog().find("is too long! Max allowed length is 500."), std::string::npos);
}

TEST_F(MolField, BadNumbersAndFormulasEndTheRun)
{
    struct Case {
        const char* body;
        const char* message;
    };
    // These errors end the process with code 1 instead of returning. EXPECT_EXIT runs each read in
    // a child process. The amount 1.0000000000000002 is the next double above 1. SpinMult
    // 4294967297 does not fit 32 bits, and 1.0e999 overflows a double. A record naming itself as
    // an isotopologue nests until the depth limit of 32 stops it.
    const Case cases[] = {
        {"formula H2O\nmolx 1\n", "Keyword 'molx' has invalid value '1'. A real number is written with a decimal point."},
        // A fraction is refused alike below 0 and above 1.
        {"formula H2O\nmolx -0.5\n", "Keyword 'molx' has invalid value '-0.5'."},
        {"formula H2O\nmolx 1.5\n", "Keyword 'molx' has invalid value '1.5'."},
        {"formula H2O\nMCxMax 2.0\n", "Keyword 'MCxMax' has invalid value '2.0'."},
        {"formula H2O\namount 1.0000000000000002\n", "Keyword 'amount' has invalid value '1.0000000000000002'."},
        // One value a line: a second number is no part of it.
        {"formula H2O\nvarx 1 2\n", "Keyword 'varx' has invalid value '2'."},
        {"formula H2O\nElEnergy -76.4 15\n", "Keyword 'ElEnergy' has invalid value '15'."},
        {"formula H2O\nvarx 1-2 1\n", "Keyword 'varx' has invalid value '1-2'."},
        {"formula H2O\nElEnergy -76.4 !3\n", "Keyword 'ElEnergy' has invalid value '!3'."},
        {"formula H2O\nsing 0\n", "Keyword 'sing' has invalid value '0'."},
        {"formula H2O\nSpinMult 4294967297\n", "Keyword 'SpinMult' has invalid value '4294967297'."},
        {"formula H2O\nElEnergy 1.0e999\n", "Keyword 'ElEnergy' has invalid value '1.0e999'."},
        {"gedmodel static\n", "Molecular formula for 'w' is not defined!"},
        {"formula H2Q\n", "w: invalid atom symbol 'Q'"},
        {"formula H2O\ngedmodel dynamic\n", "w> No basic pseudoconformers were defined."},
        {"formula H2O\ngedmodel dynamic\npsconfs a b\npcnum 1\n",
         "w> Invalid number of pseudoconformers 1"},
        {"formula H2O\ngedmodel dynamic\npsconfs w\n",
         "w> Pseudoconformer 'w' is a dynamic molecule: a pseudoconformer must be static."},
        {"formula H2O\nisotopologues w\n", "Molecules are nested deeper than 32 levels."},
    };
    for (const Case& c : cases) {
        UseInput(std::string("<w>\n") + c.body + "</w>\n");
        MakeList({"w"});
        EXPECT_EXIT(MolReadField(MolList[0]), testing::ExitedWithCode(1), Literal(c.message))
            << c.body;
    }
    Cfg.RotConstUnits = 2;
    // 1.0e305 can be read as a double, but times 29979.2458 it is about 3.0e309, past the largest
    // double of about 1.8e308. So the failure comes from the unit conversion, and the expected
    // message is a regular expression with its dots escaped.
    UseInput("<w>\nformula H2O\nRotA_exp_value 1.0e305\n</w>\n");
    MakeList({"w"});
    EXPECT_EXIT(MolReadField(MolList[0]), testing::ExitedWithCode(1),
                "Keyword 'RotA_exp_value' has invalid value '1\\.0e305'\\.");
}

TEST_F(MolField, DynamicMoleculeCreatesItsPseudoconformers)
{
    // The psconfs lines add up to the basic pseudoconformers A and B. Since pcnum is 4, two more
    // are created under the names d_addpsc3 and d_addpsc4.
    UseInput("<d>\nformula CH3CH2Cl\ngedmodel dynamic\npsconfs A\npsconfs B\npcnum 4\n"
             "allsing 2\n</d>\n"
             "<A>\nSpinMult 3\n</A>\n"
             "<B>\nformula CH4\nsing 5\n</B>\n"
             "<d_addpsc3>\nSpinMult 9\n</d_addpsc3>\n");
    MakeList({"d"});
    Molecule& d = MolList[0];
    ASSERT_EQ(MolReadField(d), 0);
    // CH3CH2Cl has 2 C, 5 H and 1 Cl, which makes 8 real atoms. B's own formula CH4 gives it 5.
    EXPECT_EQ(d.atoms.realAtomCount, 8);
    EXPECT_EQ(d.basicPsconfCount, 2);
    ASSERT_EQ(d.pcnum, 4u);
    ASSERT_EQ(d.children.size(), 4u);
    const char* names[] = {"A", "B", "d_addpsc3", "d_addpsc4"};
    const MolRole roles[] = {MolRoleBasicPsc, MolRoleBasicPsc, MolRoleAddedPsc, MolRoleAddedPsc};
    for (int i = 0; i < 4; i++) {
        const Molecule& c = d.children[i];
        EXPECT_EQ(c.name, names[i]);
        EXPECT_EQ(c.role, roles[i]);
        EXPECT_EQ(c.parent, &d);
        // Every pseudoconformer's mole fraction is 0, and each one can be found by name from the
        // start of the list.
        EXPECT_EQ(c.molx, 0.0);
        EXPECT_EQ(MolFind(nullptr, names[i]), &c);
    }
    // Only the basic pseudoconformers read fields; the others keep the parent's data.
    EXPECT_EQ(d.children[0].SpinMult, 3);
    // A has no sing line, so it keeps the parent's allsing value of 2. B's own sing 5 overrides
    // it.
    EXPECT_EQ(d.children[0].sing, 2);
    EXPECT_EQ(d.children[0].atoms.realAtomCount, 8);
    EXPECT_EQ(d.children[1].sing, 5);
    EXPECT_EQ(d.children[1].atoms.realAtomCount, 5);
    // d_addpsc3 has a field of its own in the input, but added pseudoconformers never read one, so
    // SpinMult stays at the default 1 instead of 9.
    EXPECT_EQ(d.children[2].SpinMult, 1);
    EXPECT_EQ(d.children[2].sing, 2);
    // The added pseudoconformer keeps the parent's formula, with its five items.
    EXPECT_EQ(d.children[3].formulaItemCount(), 5);
}

TEST_F(MolField, IsotopologuesAreFoundThroughTheTree)
{
    // Only d2o has a field of its own; hdo is created from the isotopologues line alone.
    UseInput("<w>\nformula H2O\nisotopologues hdo d2o\n</w>\n"
             "<d2o>\nformula D2O\n</d2o>\n");
    MakeList({"w"});
    Molecule& w = MolList[0];
    ASSERT_EQ(MolReadField(w), 0);
    ASSERT_EQ(w.isotopologueCount(), 2);
    Molecule* hdo = MolFind(nullptr, "hdo");
    Molecule* d2o = MolFind(nullptr, "d2o");
    ASSERT_EQ(hdo, &w.isotopologueArray[0]);
    ASSERT_EQ(d2o, &w.isotopologueArray[1]);
    EXPECT_EQ(hdo->role, MolRoleIsotopologue);
    EXPECT_EQ(hdo->parent, &w);
    // An isotopologue starts with mole fraction 1.0. Without a field it keeps the parent's formula
    // text but has no atoms counted.
    EXPECT_EQ(hdo->molx, 1.0);
    EXPECT_EQ(hdo->atoms.realAtomCount, 0);  // no field of its own
    EXPECT_EQ(hdo->formula, "H2O");
    EXPECT_EQ(d2o->atoms.realAtomCount, 3);
    // D is taken as an atom symbol of its own in the isotopologue's formula.
    EXPECT_EQ(d2o->formulaItems[0].symbol[0], 'D');
}

TEST_F(MolField, AFailingChildFailsItsParent)
{
    UseInput("<d>\nformula H2O\ngedmodel dynamic\npsconfs A B\n</d>\n"
             "<A>\nnosuch 1\n</A>\n");
    MakeList({"d"});
    // A's unknown keyword fails A's read, and that makes the parent's read return 1. Both
    // pseudoconformers were already created at that point.
    EXPECT_EQ(MolReadField(MolList[0]), 1);
    EXPECT_EQ(MolList[0].children.size(), 2u);
}

TEST_F(MolField, MoleFractionsAreNormalised)
{
    MakeList({"a", "b", "c"});
    MolList[0].molx = 0.2;
    MolList[1].molx = 0.3;
    MolList[2].molx = 0.9;
    // All fractions before the last are kept. The last becomes 1 - 0.2 - 0.3 = 0.5, whatever it
    // held before.
    MolNormMoleFractions();
    EXPECT_EQ(MolList[0].molx, 0.2);
    EXPECT_EQ(MolList[1].molx, 0.3);
    EXPECT_DOUBLE_EQ(MolList[2].molx, 0.5);

    // Rounding just past the ends of [0, 1] is clamped.
    MolList[0].molx = 1.0 + MathInfo.eps;
    MolList[1].molx = -MathInfo.eps / 2;
    // 1 + eps is clamped to 1 and -eps/2 to 0. The last fraction is then 1 - 1 - 0 = 0.
    MolNormMoleFractions();
    EXPECT_EQ(MolList[0].molx, 1.0);
    EXPECT_EQ(MolList[1].molx, 0.0);
    EXPECT_EQ(MolList[2].molx, 0.0);

    // 1 - 0.7 - 0.6 = -0.3 for the last record ends the run.
    MolList[0].molx = 0.7;
    MolList[1].molx = 0.6;
    EXPECT_EXIT(MolNormMoleFractions(), testing::ExitedWithCode(1),
                Literal("Invalid mole fraction (-3.000000e-01) for the last molecule 'c'"));
    // A negative fraction before the last ends the run with a message that names the record in
    // brackets.
    MolList[0].molx = 0.5;
    MolList[1].molx = -0.1;
    EXPECT_EXIT(MolNormMoleFractions(), testing::ExitedWithCode(1),
                Literal("Invalid mole fraction (-1.000000e-01) for molecule [b]!"));

    // With a single record, its fraction of 0.3 is left as it is and is not set to 1.
    MakeList({"only"});
    MolList[0].molx = 0.3;
    MolNormMoleFractions();
    EXPECT_EQ(MolList[0].molx, 0.3);
}
