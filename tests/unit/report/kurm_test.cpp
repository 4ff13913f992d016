// PRINT KURMINPXYZ and KURMINPINT through whole runs: the sections written, the
// atoms numbered over the real atoms with the geometry recovered from the written
// lines, the internal coordinates of the bond graph, and the fixed data block; the
// force-field sections on a molecule whose fields the test fills.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "../vibration/vibtest.h"
#include "report/kurm.h"
#include "tests/unit/support/process.h"

namespace {
const char* const Rule76 = " --------------------------------------------------------------------------\n";

const char* const EdData =
    "\n[ED Data]\nGrid=Random\nIsotope=1     // unnecessary if only one isotope processed\n"
    "Curve=I(s) error   // options: sM(s), I(s)\nT=298.0       // K\nsMin=  4.2\nsStep= 0.2\n"
    "sCount=4\nPolyOrder=11\nBackType=Poly\nSmoothness=30.0\nwavelength=0.040189\n"
    "   4.20000000     0.88260340   0.0001\n   4.40000000     0.81867313   0.0001\n"
    "   4.60000000     0.79952289   0.0001\n   4.80000000     0.79966874   0.0001\n"
    "   5.00000000     0.80642622   0.0001\n   5.20000000     0.80766349   0.0001\n"
    "   5.40000000     0.79670247   0.0001\n   5.60000000     0.77015848   0.0001\n"
    "   5.80000000     0.72561221   0.0001\n   6.00000000     0.67413216   0.0001\n"
    "   6.20000000     0.61055483   0.0001\n\n";

// Water (O-H 0.9572 A, H-O-H 104.52 degrees) built around a dummy atom on the
// bisector, so that the real atoms are the first, third and fourth of the z-matrix.
const char* const KurmWater =
    "<water>\nformula H2O\n</water>\n<zw>\nO\nX 1 1.0\nH 1 roh 2 ahx\nH 1 roh 2 ahx 3 180.0\n"
    "roh 0.9572\nahx 127.74\n</zw>\n";

std::string RunLog(const std::string& molecules, const std::string& commands, const std::string& fields)
{
    TempDir dir;
    WriteFile(dir.file("run.inp"), "BASE READ <base> </base>\n" + commands + "STOP\n<base>\nmolecules " +
                                       molecules + "\n</base>\n" + fields);
    ProcResult r = RunVorn({"-t", "1", "run.inp"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return ReadFile(dir.file("run_1.log"));
}

// The text of the n-th KURM file of the log, from its title to its closing rule.
std::string KurmFile(const std::string& log, int n = 0)
{
    std::size_t at = 0;
    for (int k = 0; k <= n; k++) {
        at = log.find("> Input file for KURM", at);
        if (at == std::string::npos) return {};
        at++;
    }
    const std::size_t from = log.rfind('\n', at) + 1;
    const std::size_t to = log.find(Rule76, log.find("[Isotopes]", at));
    return log.substr(from, to == std::string::npos ? std::string::npos : to + std::strlen(Rule76) - from);
}

struct Atom {
    int no;
    double x, y, z, mass;
    std::string name;
};

std::vector<Atom> AtomLines(const std::string& file)
{
    std::istringstream in(file.substr(file.find("Mass(amu)\n") + 10));
    std::vector<Atom> atoms;
    for (std::string line; std::getline(in, line) && !line.empty();) {
        Atom a;
        char name[8];
        if (std::sscanf(line.c_str(), "%d %lf %lf %lf %7s %lf", &a.no, &a.x, &a.y, &a.z, name, &a.mass) != 6)
            break;
        a.name = name;
        atoms.push_back(a);
    }
    return atoms;
}

double KurmDist(const Atom& a, const Atom& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
} // namespace

TEST(Kurm, CartesianInputOfWater)
{
    const std::string log = RunLog("water", "ZMATRIX water FREEZM <zw> </zw>\nPRINT KURMINPXYZ water\n", KurmWater);
    const std::string file = KurmFile(log);
    ASSERT_FALSE(file.empty()) << log;
    EXPECT_EQ(file.rfind(" water> Input file for KURM                                                   \n" +
                             std::string(Rule76) + "[Isotopes]\nCount=1\n1 water\n\n[Atoms]\nLength=Angstrom\n"
                             "Count=3\n//No     x          y          z       Name     Mass(amu)\n",
                         0),
              0u)
        << file;
    EXPECT_NE(log.find(" \n" + std::string(Rule76) + " water> Input file for KURM"), std::string::npos);
    // No force fields: the coordinates section is followed by the data block at once.
    EXPECT_NE(file.find("\n[Coordinates]\nType=Cartesian\n" + std::string(EdData) + Rule76), std::string::npos)
        << file;
    EXPECT_EQ(file.find("[Matrix"), std::string::npos);

    const std::vector<Atom> a = AtomLines(file);
    ASSERT_EQ(a.size(), 3u);
    for (int k = 0; k < 3; k++) EXPECT_EQ(a[static_cast<std::size_t>(k)].no, k + 1);
    EXPECT_EQ(a[0].name, "O");
    EXPECT_EQ(a[1].name, "H");
    EXPECT_EQ(a[0].mass, 15.99491462);
    EXPECT_EQ(a[2].mass, 1.00782503);
    EXPECT_NEAR(KurmDist(a[0], a[1]), 0.9572, 1e-8);
    EXPECT_NEAR(KurmDist(a[0], a[2]), 0.9572, 1e-8);
    const double cosA = ((a[1].x - a[0].x) * (a[2].x - a[0].x) + (a[1].y - a[0].y) * (a[2].y - a[0].y) +
                         (a[1].z - a[0].z) * (a[2].z - a[0].z)) /
                        (KurmDist(a[0], a[1]) * KurmDist(a[0], a[2]));
    EXPECT_NEAR(std::acos(cosA) * 180.0 / 3.14159265358979323846, 104.52, 1e-5);
}

TEST(Kurm, InternalCoordinates)
{
    // Water: two bonds and the angle, atoms numbered as [Atoms] numbers them (the
    // dummy atom is not counted).
    std::string log = RunLog("water", "ZMATRIX water FREEZM <zw> </zw>\nPRINT KURMINPINT water\n", KurmWater);
    std::string file = KurmFile(log);
    EXPECT_NE(file.find("\n[Coordinates]\nType=Internal\nCount=3\n"
                        "     1         B1 1    1    2\n"
                        "     2         B2 1    1    3\n"
                        "     3         A1 2    2    1    3\n" +
                        std::string(EdData) + Rule76),
              std::string::npos)
        << file;

    // A near-linear angle (178 degrees) is two coordinates, Lx and Ly.
    log = RunLog("co2",
                 "ZMATRIX co2 FREEZM <zc> </zc>\nPRINT KURMINPINT co2\n",
                 "<co2>\nformula CO2\n</co2>\n<zc>\nC\nO 1 1.16\nO 1 1.16 2 178.0\n</zc>\n");
    file = KurmFile(log);
    EXPECT_NE(file.find("Type=Internal\nCount=4\n"
                        "     1         B1 1    1    2\n"
                        "     2         B2 1    1    3\n"
                        "     3        Lx1 2    2    1    3\n"
                        "     4        Ly1 2    2    1    3\n\n[ED Data]"),
              std::string::npos)
        << file;
}

TEST(Kurm, WhatCannotBeWritten)
{
    // One atom has no bond list: the file says so and ends; the Cartesian form is whole.
    const std::string ar = "<ar>\nformula Ar\n</ar>\n<xa>\nAr 0.0 0.0 0.0\n</xa>\n";
    std::string log =
        RunLog("ar", "MOLXYZ ar XYZVORN <xa> </xa>\nPRINT KURMINPINT ar\nPRINT KURMINPXYZ ar\n", ar);
    EXPECT_NE(log.find("[Coordinates]\nType=Internal\n ar> Bond list cannot be built (ret=1): no internal "
                       "coordinates.\n 4> PRINT KURMINPXYZ ar\n"),
              std::string::npos)
        << log;
    EXPECT_NE(KurmFile(log, 1).find("Count=1\n//No     x          y          z       Name     Mass(amu)\n"
                                    "  1    0.00000000   0.00000000   0.00000000   Ar    39.96238312\n"
                                    "\n[Coordinates]\nType=Cartesian\n"),
              std::string::npos)
        << log;

    // No atom arrays: the isotopes and the data block only.
    log = RunLog("ar", "PRINT KURMINPXYZ ar\n", ar);
    EXPECT_EQ(KurmFile(log), " ar> Input file for KURM                                                   \n" +
                                 std::string(Rule76) + "[Isotopes]\nCount=1\n1 ar\n" + EdData + Rule76);
}

namespace {
class KurmFf : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }
};

// Two real atoms and a dummy: M = 6 coordinates.
Molecule& Diatomic()
{
    return XyzMolecule("HCl", "H 0.0 0.0 0.0\nX 1.0 0.0 0.0\nCl 0.0 0.0 1.2746\n");
}
} // namespace

TEST_F(KurmFf, QuadraticAndCubicFields)
{
    Molecule& m = Diatomic();
    ASSERT_EQ(MolVibDim(m), 6);
    VibMake(m.vib.F2C, 6);
    for (std::int64_t r = 0; r < 6; r++)
        for (std::int64_t c = 0; c < 6; c++) m.vib.F2C(r, c) = (r + 1) + (c + 1) / 10.0;
    m.vib.F2C(0, 0) = -1.1;
    VibMake(m.vib.F3C, 6);
    for (std::int64_t i = 0; i < 6; i++)
        for (std::int64_t j = 0; j <= i; j++)
            for (std::int64_t k = 0; k <= j; k++) m.vib.F3C.at(i, j, k) = 100.0 * i + 10.0 * j + k;
    PrintKurmInput(&m, 0);
    const std::string log = TakeLog();

    // Six columns: a block of 1-5 and one holding column 6 alone; the rows end in a blank.
    const std::string z =
        "Type=Cartesian\n"
        "\n[Matrix Z]\nCoordinates=Cartesian\nUnits=Hartree\n"
        "   1  -1.100000e+00 \n"
        "   2   2.100000e+00  2.200000e+00 \n"
        "   3   3.100000e+00  3.200000e+00  3.300000e+00 \n"
        "   4   4.100000e+00  4.200000e+00  4.300000e+00  4.400000e+00 \n"
        "   5   5.100000e+00  5.200000e+00  5.300000e+00  5.400000e+00  5.500000e+00 \n"
        "   6   6.100000e+00  6.200000e+00  6.300000e+00  6.400000e+00  6.500000e+00 \n"
        "            1             2             3             4             5          \n"
        "   6   6.600000e+00 \n"
        "            6          \n"
        "\n[Matrix Z3]\nCoordinates=Cartesian\nUnits=Hartree\n"
        "Block=1\n"
        "   1   0.000000e+00\n"
        "            1          \n"
        "Block=2\n";
    EXPECT_TRUE(Has(log, z)) << log;
    // K + 1 = 3: one column block; K + 1 = 6: column 6 in a block of its own.
    const std::string k3 = "Block=3\n"
                           "   1   2.000000e+02\n"
                           "   2   2.100000e+02  2.110000e+02\n"
                           "   3   2.200000e+02  2.210000e+02  2.220000e+02\n"
                           "            1             2             3          \n"
                           "Block=4\n";
    EXPECT_TRUE(Has(log, k3)) << log;
    const std::string k6 = "Block=6\n"
                           "   1   5.000000e+02\n"
                           "   2   5.100000e+02  5.110000e+02\n"
                           "   3   5.200000e+02  5.210000e+02  5.220000e+02\n"
                           "   4   5.300000e+02  5.310000e+02  5.320000e+02  5.330000e+02\n"
                           "   5   5.400000e+02  5.410000e+02  5.420000e+02  5.430000e+02  5.440000e+02\n"
                           "   6   5.500000e+02  5.510000e+02  5.520000e+02  5.530000e+02  5.540000e+02\n"
                           "            1             2             3             4             5          \n"
                           "   6   5.550000e+02\n"
                           "            6          \n" +
                           std::string(EdData) + Rule76 + " \n";
    EXPECT_TRUE(Has(log, k6)) << log;
    EXPECT_FALSE(Has(log, "Block=7"));
}

TEST_F(KurmFf, FieldsFollowTheInternalCoordinatesAndTheirOwnSize)
{
    // Only F3C: no [Matrix Z]; the cubic field follows the internal coordinates.
    Molecule& m = Diatomic();
    VibMake(m.vib.F3C, 6);
    PrintKurmInput(&m, 1);
    std::string log = TakeLog();
    EXPECT_TRUE(Has(log, "     1         B1 1    1    2\n\n[Matrix Z3]\n")) << log;
    EXPECT_FALSE(Has(log, "[Matrix Z]"));

    // A field held for fewer coordinates than 3N is written as far as it goes.
    VibMake(m.vib.F2C, 1);
    m.vib.F2C(0, 0) = 0.5;
    m.vib.F3C = VibCube{};
    PrintKurmInput(&m, 0);
    log = TakeLog();
    EXPECT_TRUE(Has(log, "Units=Hartree\n   1   5.000000e-01 \n            1          \n\n[ED Data]\n")) << log;
}
