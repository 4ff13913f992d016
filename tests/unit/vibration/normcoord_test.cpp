// The normal-coordinate analysis in symmetry coordinates on water: the force field
// of HOH_freq2.log in two O-H stretches and the bend, symmetry coordinates A1, A1,
// B2, against the frequencies of the Cartesian diagonalisation (1622.30, 3803.30,
// 3937.52 cm^-1); the B matrix against finite differences of the coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/parser.h"
#include "molecule/geomprm.h"
#include "vibtest.h"
#include "vibration/gaussarch.h"
#include "vibration/normcoord.h"
#include "vibration/symcoords.h"
#include "vibration/vmod.h"

namespace {
const char* const WaterSymCoords = "<sc>\nA1 1 1 0\nA1 0 0 1\nB2 1 -1 0\n</sc>\n";

class NormCoord : public testing::Test {
protected:
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFreeAll(); }

    // Water with its force field, the internal coordinates r(O-H1), r(O-H2),
    // angle H1-O-H2 and the given symmetry coordinates.
    Molecule& Water(const char* symCoords = WaterSymCoords)
    {
        Molecule& m = XyzMolecule("H2O", WaterXyz);
        InpLine none;
        EXPECT_EQ(ReadGaussArch(&m, DataFile("gaussian/HOH_freq2.log").c_str(), nullptr, GaussArchF2C, &none), 0);
        std::vector<GeomPrm>& list = m.lists.vibInt;
        list.assign(3, GeomPrm{});
        list[0].type = list[1].type = GeomPrmDistance;
        list[0].atoms[1] = 1;
        list[1].atoms[1] = 2;
        list[2].type = GeomPrmAngle;
        list[2].atoms[0] = 1;
        list[2].atoms[2] = 2;
        UseInput(symCoords);
        EXPECT_EQ(ReadSymCoords(&m, InpPath, "<sc>", "</sc>"), 0);
        TakeLog();
        return m;
    }
};

// The frequencies of the log in the order written.
std::vector<double> LogFreqs(const std::string& log)
{
    std::vector<double> f;
    std::size_t at = 0;
    while ((at = log.find("Freq[", at)) != std::string::npos) {
        at = log.find('=', at);
        f.push_back(std::stod(log.substr(at + 1)));
    }
    return f;
}

// DirSp on the molecule; the frequencies it logs, the log into log.
std::vector<double> RunDirSp(Molecule& m, std::string& log)
{
    testing::internal::CaptureStdout();
    DirSp(&m);
    testing::internal::GetCapturedStdout();
    log = TakeLog();
    return LogFreqs(log);
}

// The n x n matrix printed after the title.
std::vector<double> LogMatrix(const std::string& log, const std::string& title, int n)
{
    std::vector<double> v;
    std::size_t at = log.find(title);
    EXPECT_NE(at, std::string::npos) << title;
    if (at == std::string::npos) return v;
    std::istringstream in(log.substr(at + title.size()));
    for (int k = 0; k < n * n; k++) {
        double x = 0.0;
        in >> x;
        v.push_back(x);
    }
    return v;
}

// The Cartesian frequencies of the same force field (DIAGF2MC).
const double NormcoordWaterRef[3] = {3803.299577, 1622.303071, 3937.524657};
// The GF factors reproduce the Cartesian frequency factor to 3e-12 relative; what
// is left is the 4-decimal print and the slight asymmetry of the optimised geometry,
// whose coupling of A1 and B2 (1e-7 in G and F) the blocks leave out.
constexpr double WaterTol = 1e-3;
}  // namespace

TEST_F(NormCoord, WaterFrequenciesAndGiTest)
{
    EXPECT_LT(std::fabs(std::sqrt(VibGFactor * VibFFactor * 1e6) / VmodFreqFactor - 1.0), 1e-11);
    Molecule& m = Water();
    testing::internal::CaptureStdout();
    DirSp(&m);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Solving of the direct spectral problem... \nDone.\n");
    std::string log = TakeLog();
    // A1 (two modes in the order of the decomposition), then B2.
    std::vector<double> f = LogFreqs(log);
    ASSERT_EQ(f.size(), 3u) << log;
    for (int k = 0; k < 3; k++) EXPECT_NEAR(f[static_cast<std::size_t>(k)], NormcoordWaterRef[k], WaterTol) << log;
    EXPECT_TRUE(Has(log, "Gvib =2*[A1]+1*[B2]\n")) << log;
    EXPECT_TRUE(Has(log, "Block: B2 \n")) << log;
    ASSERT_EQ(m.vib.symBlocks.size(), 2u);
    EXPECT_EQ(m.vib.symBlocks[0].n, 2);
    EXPECT_EQ(m.vib.symBlocks[1].n, 1);
    // The stretch constant in millidyne per Angstrom, symmetric Fi.
    ASSERT_EQ(m.vib.fiCount, 3);
    EXPECT_NEAR(m.vib.Fi[0], 8.3812, 1e-3);
    EXPECT_EQ(m.vib.Fi[1], m.vib.Fi[3]);
    // Gi_test = Li Li^T reproduces G in internal coordinates up to the A1-B2
    // coupling that the blocks leave out (3e-8 here).
    Cfg.debug = 1;
    DirSp(&m);
    log = TakeLog();
    std::vector<double> G = LogMatrix(log, "G-matrix in internal coordinates:\n", 3);
    std::vector<double> Gi = LogMatrix(log, "Gi_test:\n", 3);
    ASSERT_EQ(G.size(), 9u);
    ASSERT_EQ(Gi.size(), 9u);
    for (std::size_t k = 0; k < 9; k++) EXPECT_NEAR(Gi[k], G[k], 1e-7) << log;
    // B A = 1 for the generalized inverse.
    std::vector<double> BA = LogMatrix(log, "B*A-matrix:\n", 3);
    ASSERT_EQ(BA.size(), 9u);
    for (std::size_t k = 0; k < 9; k++) EXPECT_NEAR(BA[k], k % 4 == 0 ? 1.0 : 0.0, 1e-8) << log;
}

// Imaginary modes keep their sign: with the force field negated every eigenvalue
// is negative, in the block of one coordinate (F G < 0) and in the larger block
// (where the decomposition returns magnitudes), and each frequency is the negative
// of the real one. Nothing traps on the square roots.
TEST_F(NormCoord, ImaginaryModesKeepTheirSign)
{
    Molecule& m = Water();
    for (double& x : m.vib.F2C.v) x = -x;
    std::string log;
    std::vector<double> f = RunDirSp(m, log);
    ASSERT_EQ(f.size(), 3u) << log;
    for (int k = 0; k < 3; k++) EXPECT_NEAR(f[static_cast<std::size_t>(k)], -NormcoordWaterRef[k], WaterTol) << log;
    EXPECT_LT(m.vib.symBlocks[1].eig[0], 0.0);
}

// An eigenvalue below 1e-7 of a larger block is reported as 0; a block of one
// coordinate takes F G as it is. With the force field scaled so that the B2 mode
// comes out at 0.2 cm^-1 (lambda 4e-8), both A1 modes (lambda 3.7e-8 and 6.8e-9)
// are cut to 0.
TEST_F(NormCoord, SmallEigenvalues)
{
    Molecule& m = Water();
    const double c = (0.2 / NormcoordWaterRef[2]) * (0.2 / NormcoordWaterRef[2]);
    for (double& x : m.vib.F2C.v) x *= c;
    std::string log;
    std::vector<double> f = RunDirSp(m, log);
    ASSERT_EQ(f.size(), 3u) << log;
    EXPECT_EQ(f[0], 0.0) << log;
    EXPECT_EQ(f[1], 0.0) << log;
    EXPECT_NEAR(f[2], 0.2, 1e-4) << log;
}

// The rows of distances and angles are the derivatives of the coordinates (central
// differences on a distorted water); a torsion's row stays 0; a translation's row
// is sqrt(m_a/M) on its axis, of length 1.
TEST_F(NormCoord, BvibRowsAreDerivatives)
{
    Molecule& m = Water();
    m.atoms.x[1] = 0.12;
    m.atoms.y[1] = -0.07;
    m.atoms.y[2] = 0.31;
    std::vector<GeomPrm> list = m.lists.vibInt;
    list.resize(5);
    list[3].type = GeomPrmTorsion;
    list[3].atoms[0] = 1;
    list[3].atoms[2] = 2;
    list[3].atoms[3] = 1;
    list[4].type = 9;  // translation along y
    RealMat B = dmatrix1(5, 9);
    ASSERT_EQ(Bvib(&m, 5, list.data(), B), 0);

    auto value = [&](int r) {
        const int* at = list[static_cast<std::size_t>(r)].atoms;
        auto d = [&](int i, int j, int k) {
            const std::vector<double>* c[3] = {&m.atoms.x, &m.atoms.y, &m.atoms.z};
            return (*c[k])[static_cast<std::size_t>(i)] - (*c[k])[static_cast<std::size_t>(j)];
        };
        if (r < 2) return std::sqrt(d(at[1], at[0], 0) * d(at[1], at[0], 0) + d(at[1], at[0], 1) * d(at[1], at[0], 1) +
                                    d(at[1], at[0], 2) * d(at[1], at[0], 2));
        double dot = 0.0, n0 = 0.0, n2 = 0.0;
        for (int k = 0; k < 3; k++) {
            dot += d(at[0], at[1], k) * d(at[2], at[1], k);
            n0 += d(at[0], at[1], k) * d(at[0], at[1], k);
            n2 += d(at[2], at[1], k) * d(at[2], at[1], k);
        }
        return std::acos(dot / std::sqrt(n0 * n2));
    };
    const double h = 1e-6;
    for (int r = 0; r < 3; r++)
        for (int a = 0; a < 3; a++)
            for (int k = 0; k < 3; k++) {
                std::vector<double>& c = k == 0 ? m.atoms.x : k == 1 ? m.atoms.y : m.atoms.z;
                const double keep = c[static_cast<std::size_t>(a)];
                c[static_cast<std::size_t>(a)] = keep + h;
                const double up = value(r);
                c[static_cast<std::size_t>(a)] = keep - h;
                const double down = value(r);
                c[static_cast<std::size_t>(a)] = keep;
                EXPECT_NEAR(B[r + 1][3 * a + k + 1], (up - down) / (2 * h), 1e-7) << "row " << r << " atom " << a;
            }
    double norm = 0.0;
    for (long c = 1; c <= 9; c++) {
        EXPECT_EQ(B[4][c], 0.0);
        norm += B[5][c] * B[5][c];
        if (c % 3 != 2) {
            EXPECT_EQ(B[5][c], 0.0);
        }
    }
    EXPECT_NEAR(norm, 1.0, 1e-12);
}

// Every failure ends the run with its message: straight and zero angles (t = -1,
// t = +1, which would divide by sin = 0 or take the root of a negative), coinciding
// atoms, an atom outside the molecule, no internal coordinates, too few symmetry
// coordinates of a species, none at all, no Cartesian force field.
TEST_F(NormCoord, FailuresEndTheRun)
{
    struct Case {
        const char* what;
        double x2, z2;
        const char* message;
    } cases[] = {
        {"straight angle", 0.0, -0.965929, "Bvib critical error!"},
        {"zero angle", 0.0, 1.5, "Bvib critical error!"},
        {"coinciding atoms", 0.0, 0.0, "Bvib critical error!"},
    };
    for (const Case& c : cases) {
        Molecule& m = Water();
        m.atoms.x[2] = c.x2;
        m.atoms.z[2] = c.z2;
        RealMat B = dmatrix1(3, 9);
        EXPECT_EXIT(Bvib(&m, 3, m.lists.vibInt.data(), B), testing::ExitedWithCode(1), c.message) << c.what;
        MolFreeAll();
        FreshRun();
    }
    {
        // Without symmetry coordinates the automatic construction is tried, which
        // is unfinished and ends the run.
        Molecule& m = Water();
        m.vib.symCoordCount = 0;
        m.vib.symCoefs.clear();
        EXPECT_EXIT(Vib(&m), testing::ExitedWithCode(1), "SymCoords");
    }
    {
        Molecule& m = Water();
        m.lists.vibInt[1].atoms[1] = 7;
        EXPECT_EXIT(Vib(&m), testing::ExitedWithCode(1), "Atom 8 of an internal coordinate is no real atom");
    }
    {
        Molecule& m = Water("<sc>\nA1 1 1 0\nA1 0 0 1\nA1 1 -1 0\n</sc>\n");
        EXPECT_EXIT(Vib(&m), testing::ExitedWithCode(1), "  Insufficient number of coordinates of type");
        m.vib.F2C = VibMatrix{};
        UseInput(WaterSymCoords);
        ASSERT_EQ(ReadSymCoords(&m, InpPath, "<sc>", "</sc>"), 0);
        EXPECT_EXIT(Vib(&m), testing::ExitedWithCode(1),
                    "  The matrix of force constants in cartesian coordinates has not been found.");
        m.lists.vibInt.clear();
        EXPECT_EXIT(Vib(&m), testing::ExitedWithCode(1), "The internal coordinates have not been found.");
    }
}
