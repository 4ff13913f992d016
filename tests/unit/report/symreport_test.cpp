// The symmetry report: element tables worked out by hand for water and CCl4.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "../inputfile.h"
#include "../molecule/sym_molecules.h"
#include "core/parser.h"
#include "molecule/pointgroups.h"
#include "report/printcmd.h"
#include "report/printjob.h"
#include "report/symreport.h"

using namespace symtest;

class SymReport : public testing::Test {
protected:
    static void SetUpTestSuite() { InitPointGroupTables(); }
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }

    // The log with every error figure replaced by "<err>" after checking that it
    // is a rounding error of exact coordinates.
    static std::string MaskedLog()
    {
        std::string log = TakeLog();
        static const std::regex error(R"(\d\.\d\de[+-]\d\d)");
        std::string out;
        auto begin = std::sregex_iterator(log.begin(), log.end(), error);
        std::size_t last = 0;
        for (auto it = begin; it != std::sregex_iterator(); ++it) {
            EXPECT_LT(std::strtod(it->str().c_str(), nullptr), 1e-13) << it->str();
            out += log.substr(last, static_cast<std::size_t>(it->position()) - last) + "<err>";
            last = static_cast<std::size_t>(it->position() + it->length());
        }
        return out + log.substr(last);
    }
};

const char* const SymreportRule = " ----------------------------------------------------\n";
const char* const Header = "    N   |   Element   |   Error   | Class | Prim/Sec \n";

// Water, from the definitions of the element search: the identity; no inversion
// centre; the molecular plane (type 3, class 2 of its own); the bisector plane of the
// two H atoms; no infinite axis; one two-fold axis through O and the H-H midpoint;
// no proper axis of order 3 and above, no improper axis. 4 primary elements, and no
// powers or inverses, so 0 secondary. Classes: E 1, molecular plane 2, then the
// plane 3 and C2 4 in list order (each its own conjugate in this abelian group).
// Characters: E 3N - 6 = 3, Pwm u = 3, P u = 1, C2 2 - u = 1; A1 (3+1+1+3)/4 = 2,
// A2 0, B1 0, B2 (3-1-1+3)/4 = 1.
TEST_F(SymReport, Water)
{
    MolAllocAll(1);
    SetAtoms(MolList[0], "w", Moved(Water(), 3));
    InpLine line;
    ParseLine("PRINT SYMMETRY w", line);
    PrintCommand(line);
    EXPECT_EQ(MaskedLog(), std::string(" w> Molecular symmetry:\n") + SymreportRule + Header + SymreportRule +
                               "     1            (E)    <err>     1       P\n"
                               "     2          (Pwm)    <err>     2       P\n"
                               "     3            (P)    <err>     3       P\n"
                               "     4           (C2)    <err>     4       P\n" +
                               SymreportRule +
                               " Total 4 primary and 0 secondary symmetry elements.\n"
                               " Point group: C2v [C2,P,Pm,E]\n"
                               " Gvib=2*[A1]+1*[B2]\n"
                               " \n");
}

// CCl4, from the same definitions: the identity; no inversion centre, no molecular
// plane; the bisector planes of the 4 * 3 / 2 = 6 pairs of Cl atoms, all different;
// no infinite axis; the pairs' midpoints lie 1.02 Angstrom from the centre (beyond 5
// times the primary tolerance, 0.5), so each pair gives the axis through the centre
// and its midpoint: 6 pairs, 3 axes (opposite edges share one); the triples of Cl
// atoms give the 4 three-fold axes (each found again from other triples, or as its
// inverse, and dropped); the 3 S4 axes along the two-fold axes. 1 + 6 + 3 + 4 + 3 =
// 17 primary. Secondary: the 4 inverses of C3 and the 3 of S4 (C3^2 and S4^3 equal
// them, S4^2 is the primary C2): 7. Classes in the order opened: E 1, the planes 2,
// C2 3, C3 with the inverses 4 (8 elements), S4 with the inverses 5 (6 elements).
TEST_F(SymReport, CarbonTetrachloride)
{
    Molecule mol;
    SetAtoms(mol, "ccl4", Tetrahedral("C", "Cl", 1.021));
    PrintJob(PrintSymmetryCode, &mol, 0, nullptr);
    std::string expected = std::string(" ccl4> Molecular symmetry:\n") + SymreportRule + Header + SymreportRule +
                           "     1            (E)    <err>     1       P\n";
    const char* rows[] = {
        "     2            (P)    <err>     2       P\n", "     3            (P)    <err>     2       P\n",
        "     4            (P)    <err>     2       P\n", "     5            (P)    <err>     2       P\n",
        "     6            (P)    <err>     2       P\n", "     7            (P)    <err>     2       P\n",
        "     8           (C2)    <err>     3       P\n", "     9           (C2)    <err>     3       P\n",
        "    10           (C2)    <err>     3       P\n", "    11           (C3)    <err>     4       P\n",
        "    12           (C3)    <err>     4       P\n", "    13           (C3)    <err>     4       P\n",
        "    14           (C3)    <err>     4       P\n", "    15           (S4)    <err>     5       P\n",
        "    16           (S4)    <err>     5       P\n", "    17           (S4)    <err>     5       P\n",
        "    18      (C3)^(-1)    <err>     4       S\n", "    19      (C3)^(-1)    <err>     4       S\n",
        "    20      (C3)^(-1)    <err>     4       S\n", "    21      (C3)^(-1)    <err>     4       S\n",
        "    22      (S4)^(-1)    <err>     5       S\n", "    23      (S4)^(-1)    <err>     5       S\n",
        "    24      (S4)^(-1)    <err>     5       S\n",
    };
    for (const char* r : rows) expected += r;
    expected += std::string(SymreportRule) +
                " Total 17 primary and 7 secondary symmetry elements.\n"
                " Point group: Td [4C3,3C2,3S4,6P,E]\n"
                " Gvib=1*[A1]+1*[E]+2*[F2]\n"
                " \n";
    EXPECT_EQ(MaskedLog(), expected);
    MolFree(&mol);
}

// Without elements the report says so; a linear molecule has no Gvib line; a group
// without characters keeps the lists it had, all twelve entries of them.
TEST_F(SymReport, SpecialCases)
{
    Molecule mol;
    MolInit(mol);
    mol.name = "empty";
    PrintSymmetryTable(mol);
    EXPECT_EQ(TakeLog(), " Symmetry information for molecule 'empty' is inaccessible\n"
                         "          since geometry was not initialized.\n"
                         " \n");

    SetAtoms(mol, "co2", Co2());
    PrintSymmetry(mol);
    std::string log = MaskedLog();
    EXPECT_NE(log.find(" Point group: Dinfh [i,Cinf,C2,P,Pm,E]\n \n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Gvib"), std::string::npos);

    SetAtoms(mol, "bf3", Bf3());
    for (int k = 0; k < GvibMax; k++) {
        mol.vib.gvibMult[static_cast<std::size_t>(k)] = k + 1;
        mol.vib.gvibIrreps[static_cast<std::size_t>(k)] = IrrepA | (k % 2 ? IrrepU : IrrepG_);
    }
    PrintSymmetry(mol);
    log = MaskedLog();
    EXPECT_NE(log.find(" Point group: D3h [C3,3C2,S3,3P,Pm,E]\n"
                       " Gvib=1*[Ag]+2*[Au]+3*[Ag]+4*[Au]+5*[Ag]+6*[Au]+7*[Ag]+8*[Au]+9*[Ag]+"
                       "10*[Au]+11*[Ag]+12*[Au]\n \n"),
              std::string::npos)
        << log;
    MolFree(&mol);

    // A molecule without coordinates is reported as such, and the run goes on.
    MolAllocAll(1);
    MolList[0].name = "nogeom";
    MolList[0].atoms.realAtomCount = 3;
    InpLine line;
    ParseLine("PRINT SYMMETRY nogeom", line);
    TakeLog();
    PrintCommand(line);
    EXPECT_NE(TakeLog().find(" Symmetry information for molecule 'nogeom' is inaccessible\n"
                             "          since geometry was not initialized.\n"),
              std::string::npos);
}
