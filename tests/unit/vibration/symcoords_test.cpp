// The SYMCOORDS field: token rules, orthonormality, sorting by species, the block
// of the molecule, and its report.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../inputfile.h"
#include "../molecule/sym_molecules.h"
#include "core/parser.h"
#include "molecule/geomprm.h"
#include "molecule/pointgroups.h"
#include "report/symreport.h"
#include "vibration/symcoords.h"

using namespace symtest;

class SymCoordsField : public testing::Test {
protected:
    void SetUp() override
    {
        FreshRun();
        MolAllocAll(1);
        SetAtoms(MolList[0], "water", Water());
        Internal(3);
    }
    void TearDown() override { MolFreeAll(); }

    // n internal coordinates (their kind does not matter to the field).
    void Internal(int n)
    {
        MolList[0].lists.vibInt.assign(static_cast<std::size_t>(n), GeomPrm{});
    }
    // SYMCOORDS water MATRIX <sc> </sc> over a field of the given body.
    int Read(const std::string& body)
    {
        UseInput("<sc>\n" + body + "</sc>\n");
        InpLine line;
        ParseLine("SYMCOORDS water MATRIX <sc> </sc>", line);
        return SymCoordsCommand(line);
    }
    const MolVibration& Vib() const { return MolList[0].vib; }
};

// Water's stretches and bend: rows given B2, A1, A1 are stored A1, A1, B2.
TEST_F(SymCoordsField, WaterRowsSortedBySpecies)
{
    ASSERT_EQ(Read("B2 1 -1 0\nA1 1 1 0\nA1 0 0 1\n"), 0);
    std::string log = TakeLog();
    EXPECT_NE(log.find("  Coordinates have been sorted by symmetry type.\n"), std::string::npos);
    EXPECT_NE(log.find("...Ok\n"), std::string::npos);
    const MolVibration& v = Vib();
    ASSERT_EQ(v.symCoordCount, 3);
    EXPECT_EQ(v.symIrreps, (std::vector<std::int32_t>{IrrepA | Irrep1, IrrepA | Irrep1, IrrepB | Irrep2}));
    EXPECT_EQ(v.symCoefs, (std::vector<double>{1, 1, 0, 0, 0, 1, 1, -1, 0}));
    EXPECT_DOUBLE_EQ(v.symNorm[0], 1.0 / std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(v.symNorm[1], 1.0);
    EXPECT_DOUBLE_EQ(v.symNorm[2], 1.0 / std::sqrt(2.0));
}

TEST_F(SymCoordsField, TokenRules)
{
    struct Case {
        const char* body;
        std::vector<double> coefs;  // empty: the read fails
        const char* msg;
    };
    const Case cases[] = {
        // Line ends have no meaning; '=' and ',' separate too; comments are passed over.
        {"A1 1\n 1 0 A1 0\n# B1 5 5 5\n0,1 B2=1,-1,0\n", {1, 1, 0, 0, 0, 1, 1, -1, 0}, nullptr},
        // A label after a row's last coefficient applies to the next row; tokens
        // after the last coefficient are not read.
        {"A1 0 0 1 B2\n1 -1 0 A1 1 1 0 extra 7 7\n", {0, 0, 1, 1, 1, 0, 1, -1, 0}, nullptr},
        // Hexadecimal integers are integers; reals are passed over.
        {"A1 0x1 1 0 A1 0 0 1 B2 1 -1.0 -1 0\n", {1, 1, 0, 0, 0, 1, 1, -1, 0}, nullptr},
        {"A1 1.0 1.0 0\n", {}, "  The number of coefs is sufficient. Expected 9, found 1. \n"},
        {"A1 1 1 0\n0 0 1\nB2 1 -1 0\n", {}, "  The symmetry type of symmetry coordinate 2 is unknown.\n"},
        {"A1 1 1 0 A1 1 0 0 B2 1 -1 0\n", {}, "  The matrix of coefs is not orthogonal!\n"},
        // An all-zero row cannot be normalised: refused, never divided by zero.
        {"A1 1 1 0 A1 0 0 0 B2 1 -1 0\n", {}, "  The matrix of coefs is not orthogonal!\n"},
    };
    for (const Case& c : cases) {
        MolList[0].vib = MolVibration{};
        int rc = Read(c.body);
        std::string log = TakeLog();
        EXPECT_EQ(rc, c.coefs.empty() ? 1 : 0) << c.body << log;
        if (c.coefs.empty()) {
            EXPECT_EQ(Vib().symCoordCount, 0) << "nothing stored";
        } else {
            EXPECT_EQ(Vib().symCoefs, c.coefs) << c.body;
        }
        if (c.msg) {
            EXPECT_NE(log.find(c.msg), std::string::npos) << c.body << log;
        }
    }
}

TEST_F(SymCoordsField, TwoCoordinatesAndResizing)
{
    Internal(2);
    EXPECT_EQ(Read("B2 1 -1\nA1 1 1\n"), 0);
    EXPECT_EQ(Vib().symCoefs, (std::vector<double>{1, 1, 1, -1}));
    EXPECT_EQ(Read("A1 1 1\nB2 1 0\n"), 1);
    EXPECT_NE(TakeLog().find("  The matrix of coefs is not orthogonal!\n   Symmetry coordinates are not correct.\n"),
              std::string::npos);
    // The block follows the count of internal coordinates.
    Internal(3);
    ASSERT_EQ(Read("A1 1 1 0 A1 0 0 1 B2 1 -1 0\n"), 0);
    EXPECT_EQ(Vib().symCoordCount, 3);
    EXPECT_EQ(Vib().symCoefs.size(), 9u);
    EXPECT_EQ(Vib().symNorm.size(), 3u);
    Internal(2);
    ASSERT_EQ(Read("A1 1 1 B2 1 -1\n"), 0);
    EXPECT_EQ(Vib().symCoordCount, 2);
    EXPECT_EQ(Vib().symCoefs.size(), 4u);
    // Fewer than two internal coordinates: nothing to read.
    Internal(1);
    EXPECT_EQ(Read("A1 1\n"), 1);
    EXPECT_NE(TakeLog().find("  The set of internal coordinates is not defined.\n"), std::string::npos);
}

TEST_F(SymCoordsField, CommandSyntax)
{
    EXPECT_EXIT(
        {
            InpLine line;
            ParseLine("SYMCOORDS water MATRIX", line);
            SymCoordsCommand(line);
        },
        testing::ExitedWithCode(1), "SYMCOORDS: incorrect syntax");
    EXPECT_EXIT(
        {
            InpLine line;
            ParseLine("SYMCOORDS water ROWS a b", line);
            SymCoordsCommand(line);
        },
        testing::ExitedWithCode(1), "SYMCOORDS: invalid field type 'ROWS'");
    InpLine line;
    ParseLine("SYMCOORDS nosuch MATRIX a b", line);
    EXPECT_EQ(SymCoordsCommand(line), 0);
    EXPECT_NE(TakeLog().find("SYMCOORDS: Warning, molecule 'nosuch' has not been defined!"), std::string::npos);
}

// The report of n = 10 (one line a row) and n = 12 (a continuation line of w + 20
// blanks with two coefficients).
TEST_F(SymCoordsField, ReportLayout)
{
    MolAtoms& a = MolList[0].atoms;
    (void)a;
    for (int n : {10, 12}) {
        Internal(n);
        std::string body;
        for (int r = 0; r < n; r++) {
            body += r == 0 ? "A1" : "B2";
            for (int c = 0; c < n; c++) body += c == r ? (r == 1 ? " -1" : " 1") : " 0";
            body += "\n";
        }
        ASSERT_EQ(Read(body), 0);
        TakeLog();
        PrintSymCoords(MolList[0]);
        std::string log = TakeLog();
        std::string rule = " -----------------------------------------------------------------\n";
        std::string want = " water> Symmetry coordinates:\n" + rule;
        for (int r = 0; r < n; r++) {
            char head[64];
            std::snprintf(head, sizeof head, " %2d %4s %1.8e", r + 1, r == 0 ? "A1" : "B2", 1.0);
            want += head;
            for (int c = 0; c < n; c++) {
                want += c == r ? (r == 1 ? " -1" : "  1") : "  0";
                if (c == 9) want += "\n";
                if (c == 9 && n > 10) want += std::string(22, ' ');
            }
            if (n > 10) want += "\n";
        }
        want += rule + " \n";
        EXPECT_EQ(log, want) << n;
    }
    // Coefficients print truncated toward zero; no coordinates, no report.
    MolList[0].vib.symCoefs[0] = 0.5;
    MolList[0].vib.symCoefs[1] = -1.7;
    PrintSymCoords(MolList[0]);
    EXPECT_NE(TakeLog().find(" 1.00000000e+00  0 -1  0"), std::string::npos);
    MolList[0].vib = MolVibration{};
    PrintSymCoords(MolList[0]);
    EXPECT_EQ(TakeLog(), "");
}

// The automatic construction is unfinished: it finds the classes and projections
// and then ends the run; without internal coordinates it only says so.
TEST_F(SymCoordsField, AutomaticConstructionEndsTheRun)
{
    InitPointGroupTables();
    std::vector<GeomPrm>& list = MolList[0].lists.vibInt;
    list.assign(3, GeomPrm{});
    list[0].type = GeomPrmDistance;
    list[0].atoms[1] = 1;
    list[1].type = GeomPrmDistance;
    list[1].atoms[1] = 2;
    list[2].type = GeomPrmAngle;
    list[2].atoms[0] = 1;
    list[2].atoms[2] = 2;
    Cfg.debug = 1;
    EXPECT_EXIT(SymCoords(&MolList[0]), testing::ExitedWithCode(1), "SymCoords");
    // An angle whose image is not in the list has no class partner.
    list.resize(2);
    list[1].type = GeomPrmAngle;
    list[1].atoms[0] = 1;
    list[1].atoms[1] = 0;
    list[1].atoms[2] = 1;
    EXPECT_EXIT(SymCoordsAuto(&MolList[0]), testing::ExitedWithCode(1),
                "SymCoords> Can't find symmetrical element for element \\[0,1,0,0\\]");
    list.clear();
    SymCoords(&MolList[0]);
    EXPECT_NE(TakeLog().find("SymCoords> The set of internal coordinates is not defined."), std::string::npos);
}
