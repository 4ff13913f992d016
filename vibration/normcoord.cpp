// Wilson's GF method in symmetry coordinates: Bvib, Vib and DirSp.
#include "vibration/normcoord.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/logmatrix.h"
#include "core/settings.h"
#include "molecule/atoms.h"
#include "molecule/geomprm.h"
#include "molecule/molecule.h"
#include "molecule/pointgroups.h"
#include "molecule/symmetry.h"
#include "molecule/vibdata.h"
#include "numerics/svd.h"
#include "vibration/irreps.h"
#include "vibration/symcoords.h"
#include "vibration/vibio.h"

namespace {
// Below this length (Angstrom) two atoms coincide and define no direction.
constexpr double BvibMinLength = 1e-8;
// A cosine within this distance of +-1 makes an angle of 0 or 180 degrees, whose
// B row is undefined.
constexpr double BvibLinearCos = 1e-12;
// Size of the label buffers.
constexpr long LabelSize = 120;

// Real-atom index of every atom, -1 for a dummy atom; N into count.
std::vector<long> RealIndex(const Molecule& mol, long& count)
{
    // Each atom's slot is its position among the non-dummy atoms, so with atoms real, dummy, real
    // the result is {0, -1, 1} and count becomes 2.
    std::vector<long> idx(static_cast<std::size_t>(mol.atoms.atomCount), -1);
    count = 0;
    for (std::int64_t a = 0; a < mol.atoms.atomCount; a++)
        if (!MolIsDummyAtom(&mol, a)) idx[static_cast<std::size_t>(a)] = count++;
    return idx;
}

// The tests run in order and the first set bit wins; a flag word with no E, F, G or H bit counts
// as nondegenerate.
int Degeneracy(int flags)
{
    if (flags & IrrepE) return 2;
    if (flags & IrrepF) return 3;
    if (flags & IrrepG) return 4;
    if (flags & IrrepH) return 5;
    return 1;
}

void PrintMat(const char* title, const RealMat& m, long rows, long cols)
{
    LogPrint(title);
    PrintMatrixRows(m, 1, rows, 1, cols);
}

// a (m x k) times b (k x n), or its transposes.
RealMat Mul(const RealMat& a, bool ta, const RealMat& b, bool tb, long m, long k, long n)
{
    // Matrices are 1-based. With ta set, a is read as a[q][i], so a is stored k x m and used
    // transposed; tb does the same for b. DirSp's Mul(W, true, Ls, ...) therefore forms the
    // transpose of W times Ls.
    RealMat c = dmatrix1(m, n);
    for (long i = 1; i <= m; i++)
        for (long j = 1; j <= n; j++) {
            double s = 0.0;
            for (long q = 1; q <= k; q++) s += (ta ? a[q][i] : a[i][q]) * (tb ? b[j][q] : b[q][j]);
            c[i][j] = s;
        }
    return c;
}

[[noreturn]] void BvibFail()
{
    Fatal("Bvib critical error!\n");
}
}  // namespace

// Fills Wilson's B matrix: row r holds the derivatives of internal coordinate r with respect to
// the Cartesian coordinates of the real atoms. Columns 3i+1 to 3i+3 are x, y and z of real atom i.
// The result is always 0; bad geometry or atoms end in Fatal instead.
int Bvib(Molecule* mol, long nint, const GeomPrm* list, RealMat& B)
{
    long N = 0;
    const std::vector<long> idx = RealIndex(*mol, N);
    const MolAtoms& A = mol->atoms;
    // Only the first nint rows and 3N columns are cleared; types not handled below keep a zero
    // row.
    for (long r = 1; r <= nint; r++)
        for (long c = 1; c <= 3 * N; c++) B[r][c] = 0.0;
    // Sum of the masses of the real atoms, used by the rows of types 8 to 10.
    double M = 0.0;
    for (std::int64_t a = 0; a < A.atomCount; a++)
        if (idx[static_cast<std::size_t>(a)] >= 0) M += A.masses[static_cast<std::size_t>(a)];
    // Returns the 1-based x column of an atom; a dummy or out-of-range atom index stops the
    // program, because it has no columns.
    auto col = [&](int atom) {
        if (atom < 0 || atom >= A.atomCount || idx[static_cast<std::size_t>(atom)] < 0)
            Fatal(Msg("Bvib> Atom %d of an internal coordinate is no real atom.", atom + 1));
        return 3 * idx[static_cast<std::size_t>(atom)] + 1;
    };
    auto pos = [&](int atom, double p[3]) {
        auto a = static_cast<std::size_t>(atom);
        p[0] = A.x[a];
        p[1] = A.y[a];
        p[2] = A.z[a];
    };
    for (long r = 1; r <= nint; r++) {
        const GeomPrm& g = list[r - 1];
        const int* at = g.atoms;
        switch (g.type) {
        // Distance from atom 0 to atom 1: atom 1 gets the unit vector e from atom 0 to atom 1 and
        // atom 0 gets -e.
        case GeomPrmDistance: {
            long c0 = col(at[0]), c1 = col(at[1]);
            double p0[3], p1[3], e[3];
            pos(at[0], p0);
            pos(at[1], p1);
            double len = std::sqrt((p1[0] - p0[0]) * (p1[0] - p0[0]) + (p1[1] - p0[1]) * (p1[1] - p0[1]) +
                                   (p1[2] - p0[2]) * (p1[2] - p0[2]));
            if (!(len > BvibMinLength)) BvibFail();
            for (int k = 0; k < 3; k++) {
                e[k] = (p1[k] - p0[k]) / len;
                B[r][c1 + k] = e[k];
                B[r][c0 + k] = -e[k];
            }
            break;
        }
        // Angle at the central atom 1 between the bonds to atoms 0 and 2; t is the cosine of the
        // angle from the two unit vectors.
        case GeomPrmAngle: {
            long c0 = col(at[0]), c1 = col(at[1]), c2 = col(at[2]);
            double p0[3], p1[3], p2[3], e0[3], e2[3];
            pos(at[0], p0);
            pos(at[1], p1);
            pos(at[2], p2);
            double r0 = 0.0, r2 = 0.0;
            for (int k = 0; k < 3; k++) {
                r0 += (p0[k] - p1[k]) * (p0[k] - p1[k]);
                r2 += (p2[k] - p1[k]) * (p2[k] - p1[k]);
            }
            r0 = std::sqrt(r0);
            r2 = std::sqrt(r2);
            if (!(r0 > BvibMinLength) || !(r2 > BvibMinLength)) BvibFail();
            double t = 0.0;
            for (int k = 0; k < 3; k++) {
                e0[k] = (p0[k] - p1[k]) / r0;
                e2[k] = (p2[k] - p1[k]) / r2;
                t += e0[k] * e2[k];
            }
            // A straight angle divides by sin = 0 just as a zero one does.
            if (!(std::fabs(t) < 1.0 - BvibLinearCos)) BvibFail();
            // s is the sine; the check above keeps it away from 0.
            double s = std::sqrt(1.0 - t * t);
            // The central atom gets minus the sum of the two end rows, so the row sums to zero
            // over the three atoms.
            for (int k = 0; k < 3; k++) {
                double b0 = (t * e0[k] - e2[k]) / (s * r0);
                double b2 = (t * e2[k] - e0[k]) / (s * r2);
                B[r][c0 + k] = b0;
                B[r][c2 + k] = b2;
                B[r][c1 + k] = -(b0 + b2);
            }
            break;
        }
        // The column offset g.type - 8 picks x, y or z, and each real atom gets sqrt(m/M) there:
        // masses 1 and 3 give 0.5 and about 0.866, a row of unit length.
        case 8:
        case 9:
        case 10:
            // With no mass (M = 0) the row stays zero instead of dividing by zero.
            if (M > 0.0)
                for (std::int64_t a = 0; a < A.atomCount; a++) {
                    long i = idx[static_cast<std::size_t>(a)];
                    if (i >= 0) B[r][3 * i + 1 + (g.type - 8)] = std::sqrt(A.masses[static_cast<std::size_t>(a)] / M);
                }
            break;
        case 11:
        case 12:
        // Types 11, 12 and 13 take rotA, rotB and rotC; each real atom gets f = sqrt(m/R) times
        // the components of the chosen axis crossed with the atom's position, R being that axis's
        // rrpatm.
        case 13: {
            const RotConstAxis& ax = g.type == 11 ? mol->rot.rotA : g.type == 12 ? mol->rot.rotB : mol->rot.rotC;
            double R = ax.rrpatm;
            if (!(R > 0.0)) break;  // no rotational constant: the row stays 0
            for (std::int64_t a = 0; a < A.atomCount; a++) {
                long i = idx[static_cast<std::size_t>(a)];
                if (i < 0) continue;
                auto ua = static_cast<std::size_t>(a);
                double f = std::sqrt(A.masses[ua] / R), x = A.x[ua], y = A.y[ua], z = A.z[ua];
                long c = 3 * i + 1;
                // Type 11 fills y and z, type 12 fills x and z, type 13 fills x and y, each pair
                // with opposite signs.
                if (g.type == 11) {
                    B[r][c + 1] = -f * z;
                    B[r][c + 2] = f * y;
                } else if (g.type == 12) {
                    B[r][c] = f * z;
                    B[r][c + 2] = -f * x;
                } else {
                    B[r][c] = -f * y;
                    B[r][c + 1] = f * x;
                }
            }
            break;
        }
        default: break;
        }
    }
    return 0;
}

// Prepares the GF problem: the Gvib species become symmetry blocks, then G and the internal force
// constants Fi are built from B and F2C and moved into symmetry coordinates, whose n x n block per
// species is copied into each VibSymBlock for DirSp.
void Vib(Molecule* mol)
{
    Molecule& M = *mol;
    const long nint = static_cast<long>(M.lists.vibInt.size());
    if (nint == 0) Fatal("  The internal coordinates have not been found.");
    MolVibration& V = M.vib;
    // Symmetry coordinates are rebuilt when their count or coefficient array does not fit the
    // current internal coordinates.
    if (V.symCoordCount != nint || V.symCoefs.size() != static_cast<std::size_t>(nint * nint)) {
        LogPrint(" Symmetry coordinates have not been found.\n");
        LogPrint("   Trying to construct symmetry coordinates automatically.\n");
        SymCoordsAuto(mol);
    }
    SymRefresh(M);
    SymGvib(M);
    std::string gv = "Gvib =";
    char label[LabelSize];
    // The log line stops at the first zero multiplicity, since SymCalcGvib fills the Gvib lists
    // from the front.
    for (int k = 0; k < GvibMax && V.gvibMult[static_cast<std::size_t>(k)] != 0; k++) {
        if (k) gv += "+";
        gv += Msg("%d*[%s]", V.gvibMult[static_cast<std::size_t>(k)],
                  SymIrrepLabelNew(V.gvibIrreps[static_cast<std::size_t>(k)], label, LabelSize));
    }
    gv += "\n";
    LogPrint(gv.c_str());

    // One block per species in Gvib; mult and indep both start as its multiplicity.
    V.symBlocks.clear();
    for (int k = 0; k < GvibMax; k++)
        if (V.gvibIrreps[static_cast<std::size_t>(k)] != 0) {
            VibSymBlock b;
            b.irrep = V.gvibIrreps[static_cast<std::size_t>(k)];
            b.mult = b.indep = V.gvibMult[static_cast<std::size_t>(k)];
            V.symBlocks.push_back(b);
        }
    if (V.symBlocks.empty()) Fatal("Catastrophe in Vib");
    for (VibSymBlock& b : V.symBlocks) {
        long count = 0;
        for (long s = 0; s < nint; s++)
            if (V.symIrreps[static_cast<std::size_t>(s)] == b.irrep) count++;
        // Degenerate species have one set of coordinates per component, so n is per component:
        // four coordinates labelled E give n = 2.
        b.n = count / Degeneracy(b.irrep);
        // A block needs at least as many coordinates as independent vibrations of its species.
        if (b.n < b.indep) Fatal(Msg("  Insufficient number of coordinates of type %d \n", b.irrep));
        auto nn = static_cast<std::size_t>(b.n * b.n);
        FatalOnAllocFail([&] {
            b.G.assign(nn, 0.0);
            b.F.assign(nn, 0.0);
            b.L.assign(nn, 0.0);
            b.eig.assign(static_cast<std::size_t>(b.n), 0.0);
            b.aux.assign(static_cast<std::size_t>(b.n), 0.0);
        });
    }

    long N = 0;
    const std::vector<long> idx = RealIndex(M, N);
    const long ncart = 3 * N;
    // B spans only real atoms, 3N columns, matching the real-atom columns that Bvib writes.
    RealMat B = dmatrix1(nint, ncart);
    Bvib(mol, nint, M.lists.vibInt.data(), B);
    if (Cfg.debug > 0) PrintMat("B-matrix:\n", B, nint, ncart);

    std::vector<double> mass;
    // Inconsistent atom arrays leave no masses, which the check below refuses.
    if (!MolCoordMasses(M, mass)) mass.assign(static_cast<std::size_t>(ncart), 0.0);
    // The mass vector holds one entry per Cartesian coordinate; entry 3i is checked as the mass of
    // real atom i, and a zero or negative one stops the program before G divides by it.
    for (std::int64_t a = 0; a < M.atoms.atomCount; a++) {
        long i = idx[static_cast<std::size_t>(a)];
        if (i < 0) continue;
        double m = mass[static_cast<std::size_t>(3 * i)];
        if (!(m > 0.0)) Fatal(Msg("Vib> Invalid mass of atom %ld: %g", static_cast<long>(a) + 1, m));
    }
    // G is VibGFactor times the sum over Cartesian coordinates of B[i][c] B[j][c] / m_c; only the
    // lower triangle is computed and copied up, so G is exactly symmetric.
    RealMat G = dmatrix1(nint, nint);
    for (long i = 1; i <= nint; i++)
        for (long j = 1; j <= i; j++) {
            double s = 0.0;
            for (long c = 1; c <= ncart; c++) s += B[i][c] * B[j][c] / mass[static_cast<std::size_t>(c - 1)];
            G[i][j] = G[j][i] = VibGFactor * s;
        }
    if (Cfg.debug > 0) PrintMat("G-matrix in internal coordinates:\n", G, nint, nint);

    // svdinv works on the copy Bc, so whatever it does to its input leaves B intact for the B*A
    // check below.
    RealMat Bc = dmatrix1(nint, ncart);
    for (long i = 1; i <= nint; i++)
        for (long c = 1; c <= ncart; c++) Bc[i][c] = B[i][c];
    RealMat Amat = dmatrix1(ncart, nint);
    // Amat (3N x nint) serves as a right inverse of B; the debug output prints B*A for comparison
    // with the identity.
    svdinv(Bc, nint, ncart, Amat);
    if (Cfg.debug > 0) {
        PrintMat("A-matrix:\n", Amat, ncart, nint);
        PrintMat("B*A-matrix:\n", Mul(B, false, Amat, false, nint, ncart, nint), nint, nint);
    }

    if (!VibReady(V.F2C, M)) Fatal("  The matrix of force constants in cartesian coordinates has not been found.");
    // FA = F2C * A, the first half of moving the Cartesian force constants to internal
    // coordinates.
    RealMat FA = dmatrix1(ncart, nint);
    for (long p = 1; p <= ncart; p++)
        for (long j = 1; j <= nint; j++) {
            double s = 0.0;
            for (long q = 1; q <= ncart; q++) s += V.F2C(p - 1, q - 1) * Amat[q][j];
            FA[p][j] = s;
        }
    // Fi = VibFFactor * A^T F2C A, lower triangle computed and mirrored.
    RealMat Fi = dmatrix1(nint, nint);
    for (long i = 1; i <= nint; i++)
        for (long j = 1; j <= i; j++) {
            double s = 0.0;
            for (long p = 1; p <= ncart; p++) s += Amat[p][i] * FA[p][j];
            Fi[i][j] = Fi[j][i] = VibFFactor * s;
        }
    // Fi is kept row-major in the molecule, with fiCount as its dimension, for later readers.
    FatalOnAllocFail([&] { V.Fi.assign(static_cast<std::size_t>(nint * nint), 0.0); });
    for (long i = 1; i <= nint; i++)
        for (long j = 1; j <= nint; j++) V.Fi[static_cast<std::size_t>((i - 1) * nint + j - 1)] = Fi[i][j];
    V.fiCount = nint;
    if (Cfg.debug > 0) PrintMat("Fi-matrix:\n", Fi, nint, nint);

    // W is the coefficient matrix with row i scaled by symNorm[i], so symmetry coordinate i is row
    // i of W applied to the internal coordinates.
    RealMat W = dmatrix1(nint, nint);
    for (long i = 1; i <= nint; i++)
        for (long k = 1; k <= nint; k++)
            W[i][k] = V.symNorm[static_cast<std::size_t>(i - 1)] * V.symCoefs[static_cast<std::size_t>((i - 1) * nint + k - 1)];
    // GS = W G W^T and FS = W Fi W^T transform G and Fi into symmetry coordinates.
    RealMat GS = Mul(Mul(W, false, G, false, nint, nint, nint), false, W, true, nint, nint, nint);
    RealMat FS = Mul(Mul(W, false, Fi, false, nint, nint, nint), false, W, true, nint, nint, nint);
    // The products are mirrored from the lower triangle so the blocks taken from them are exactly
    // symmetric despite rounding.
    for (long i = 1; i <= nint; i++)
        for (long j = 1; j < i; j++) {
            GS[j][i] = GS[i][j];
            FS[j][i] = FS[i][j];
        }
    if (Cfg.debug > 0) {
        PrintMat("G-matrix in symmetry coordinates:\n", GS, nint, nint);
        PrintMat("F-matrix in symmetry coordinates:\n", FS, nint, nint);
    }
    for (VibSymBlock& b : V.symBlocks) {
        // The block is the n x n square starting at the species' first symmetry coordinate, so the
        // code relies on that species' coordinates being consecutive; for a degenerate species
        // only the first component's n rows are used.
        long first = 0;
        while (first < nint && V.symIrreps[static_cast<std::size_t>(first)] != b.irrep) first++;
        for (long i = 0; i < b.n; i++)
            for (long j = 0; j < b.n; j++) {
                b.G[static_cast<std::size_t>(i * b.n + j)] = GS[first + i + 1][first + j + 1];
                b.F[static_cast<std::size_t>(i * b.n + j)] = FS[first + i + 1][first + j + 1];
            }
        if (Cfg.debug > 0) {
            const char* rule = "---------------------------------------------\n";
            LogPrint(rule);
            LogMsg("  Block: %s \n", SymIrrepLabelNew(b.irrep, label, LabelSize));
            LogMsg("  Independent coordinates:     %4ld\n", static_cast<long>(b.indep));
            LogMsg("  Total number of coordinates: %4ld\n", static_cast<long>(b.n));
            // 1-based copies of the block, needed by the printing routine.
            RealMat g = dmatrix1(b.n, b.n), f = dmatrix1(b.n, b.n);
            for (long i = 0; i < b.n; i++)
                for (long j = 0; j < b.n; j++) {
                    g[i + 1][j + 1] = b.G[static_cast<std::size_t>(i * b.n + j)];
                    f[i + 1][j + 1] = b.F[static_cast<std::size_t>(i * b.n + j)];
                }
            PrintMat("  G-matrix:\n", g, b.n, b.n);
            PrintMat("  F-matrix:\n", f, b.n, b.n);
            LogPrint(rule);
        }
    }
}

namespace {
// The wavenumber of an eigenvalue; an imaginary mode keeps its sign as a negative
// wavenumber instead of taking the root of a negative number.
double Wavenumber(double lambda)
{
    // lambda = 0.25 gives 500 and lambda = -0.25 gives -500.
    return lambda < 0.0 ? -1000.0 * std::sqrt(-lambda) : 1000.0 * std::sqrt(lambda);
}

// Solves one block's GF problem: eigenvalues into eig and the L matrix into L, stored transposed
// so mode k is row k of the stored array.
void SolveBlock(VibSymBlock& b)
{
    const long n = b.n;
    auto at = [n](long i, long j) { return static_cast<std::size_t>((i - 1) * n + j - 1); };
    // A 1 x 1 block needs no decomposition: lambda = F G and L = sqrt(G), with a negative G taken
    // as 0.
    if (n == 1) {
        double lambda = b.F[0] * b.G[0];
        b.eig[0] = lambda;
        b.L[0] = std::sqrt(b.G[0] > 0.0 ? b.G[0] : 0.0);
        LogMsg("  Freq[1]=%1.4f \n", Wavenumber(lambda));
        LogMsg("L:\n %f \n", b.L[0]);
        return;
    }
    RealMat U = dmatrix1(n, n), V = dmatrix1(n, n);
    RealVec w = dvector(1, n);
    for (long i = 1; i <= n; i++)
        for (long j = 1; j <= n; j++) U[i][j] = b.G[at(i, j)];
    // svdcmp leaves the left singular vectors in U and the singular values in w; for the symmetric
    // G these give its square root below.
    svdcmp(U, static_cast<int>(n), static_cast<int>(n), w, V, "DirSp");
    RealMat Gh = dmatrix1(n, n);
    for (long i = 1; i <= n; i++)
        for (long j = 1; j <= n; j++) {
            double s = 0.0;
            // Gh = U sqrt(w) U^T; negative w are clipped to 0 so the root stays real.
            for (long k = 1; k <= n; k++) s += U[i][k] * std::sqrt(w[k] > 0.0 ? w[k] : 0.0) * U[j][k];
            Gh[i][j] = s;
        }
    RealMat F = dmatrix1(n, n);
    for (long i = 1; i <= n; i++)
        for (long j = 1; j <= n; j++) F[i][j] = b.F[at(i, j)];
    // H = Gh F Gh is symmetric and has the same eigenvalues as G F; it is mirrored to remove
    // rounding asymmetry before its decomposition.
    RealMat H = Mul(Mul(Gh, false, F, false, n, n, n), false, Gh, false, n, n, n);
    for (long i = 1; i <= n; i++)
        for (long j = 1; j < i; j++) H[j][i] = H[i][j];
    RealMat HU = H;
    RealMat HV = dmatrix1(n, n);
    RealVec hw = dvector(1, n);
    svdcmp(HU, static_cast<int>(n), static_cast<int>(n), hw, HV, "DirSp");
    for (long k = 1; k <= n; k++) {
        // The singular values of the symmetric H are the magnitudes of its
        // eigenvalues; a left vector opposite to the right one marks a negative one.
        double dot = 0.0;
        for (long i = 1; i <= n; i++) dot += HU[i][k] * HV[i][k];
        double lambda = dot < 0.0 ? -hw[k] : hw[k];
        // Eigenvalues smaller than VibEigenZero in magnitude are set to 0, so rounding noise does
        // not show as a tiny imaginary frequency.
        if (std::fabs(lambda) < VibEigenZero) lambda = 0.0;
        b.eig[static_cast<std::size_t>(k - 1)] = lambda;
        LogMsg("  Freq[%ld]=%1.4f \n", k, Wavenumber(lambda));
    }
    // L = Gh times the eigenvectors of H; with orthonormal vectors L L^T equals G, the usual
    // normalization of the L matrix.
    RealMat L = Mul(Gh, false, HV, false, n, n, n);
    RealMat Lt = dmatrix1(n, n);
    for (long i = 1; i <= n; i++)
        for (long j = 1; j <= n; j++) {
            Lt[i][j] = L[j][i];
            b.L[at(i, j)] = L[j][i];
        }
    LogPrint("L:\n");
    PrintMatrixRows(Lt, 1, n, 1, n);
}
}  // namespace

// Runs Vib, solves each block, then assembles the block L matrices into Ls in symmetry coordinates
// and transforms it back to internal coordinates as Li.
void DirSp(Molecule* mol)
{
    StdoutText("Solving of the direct spectral problem... \n");
    LogPrint("\n");
    LogPrint("-----------------------------------------------------------------\n");
    LogPrint("Direct spectral problem in symmetry coordinates. \n");
    LogPrint("\n");
    Vib(mol);
    MolVibration& V = mol->vib;
    char label[LabelSize];
    for (VibSymBlock& b : V.symBlocks) {
        LogPrint("-------------------------------------\n");
        LogMsg("Block: %s \n", SymIrrepLabelNew(b.irrep, label, LabelSize));
        // An empty block is listed but not solved.
        if (b.n > 0) SolveBlock(b);
    }
    const long nint = V.fiCount;
    // Ls is nint x nint, with the modes as columns; col advances across all species while row
    // restarts at each species' first coordinate.
    RealMat Ls = dmatrix1(nint, nint);
    long row = 0, col = 0;
    for (const VibSymBlock& b : V.symBlocks) {
        // The rows of a species start at its first symmetry coordinate.
        long first = 0;
        while (first < nint && V.symIrreps[static_cast<std::size_t>(first)] != b.irrep) first++;
        row = first;
        // A degenerate species repeats its block once per component down the diagonal: E with n =
        // 2 starting at row 3 fills rows 3 and 4 and then rows 5 and 6, each copy two columns to
        // the right of the previous one.
        for (int d = 0; d < Degeneracy(b.irrep); d++) {
            for (long m = 0; m < b.n; m++)
                for (long i = 0; i < b.n; i++)
                    if (row + i < nint && col + m < nint)
                        Ls[row + i + 1][col + m + 1] = b.L[static_cast<std::size_t>(m * b.n + i)];
            row += b.n;
            col += b.n;
        }
    }
    PrintMat("Ls:\n", Ls, nint, nint);
    // The same scaled coefficient matrix W as in Vib.
    RealMat W = dmatrix1(nint, nint);
    for (long i = 1; i <= nint; i++)
        for (long k = 1; k <= nint; k++)
            W[i][k] = V.symNorm[static_cast<std::size_t>(i - 1)] * V.symCoefs[static_cast<std::size_t>((i - 1) * nint + k - 1)];
    // Li = W^T Ls expresses the modes in internal coordinates.
    RealMat Li = Mul(W, true, Ls, false, nint, nint, nint);
    PrintMat("Li:\n", Li, nint, nint);
    // Li Li^T is printed for comparison with the internal G-matrix; the two agree when W is
    // orthogonal and each block's L L^T equals its G.
    PrintMat("Gi_test:\n", Mul(Li, false, Li, true, nint, nint, nint), nint, nint);
    LogPrint("-----------------------------------------------------------------\n");
    LogPrint("\n");
    StdoutText("Done.\n");
}
