// The s grid of a molecule's scattering data, and the look-ups at the s values of
// the curves.
//
// Every curve point is a grid point, so the model chain reads Iat and the
// g-functions at the points without interpolation. The look-up index remembers
// where the last value was found: the terms of a molecule are evaluated at one s
// after another and the points of a curve come in increasing s, so the next
// look-up normally succeeds there or a few points on.
#include "intensity/sgrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "intensity/scatblock.h"
#include "molecule/molecule.h"
#include "molecule/periodic.h"
#include "numerics/machar.h"
#include "numerics/spline.h"

namespace {
// Share of MinDs within which a curve point is taken as a grid point already there.
constexpr double GridMergeShare = 0.01;
// Debug level above which a g-function look-up reports a search from the start.
constexpr int GfSearchDebug = 3;

std::size_t Ix(long i)
{
    return static_cast<std::size_t>(i);
}

// The number of grid points (the arrays may only be shorter in a half-built block).
long GridSize(const MolScattering& sc)
{
    long n = sc.sGridCount;
    n = std::min(n, static_cast<long>(sc.sGrid.size()));
    return std::min(n, static_cast<long>(sc.Iat.size()));
}

// 1 when the grid holds a point within the merge tolerance of s (by bisection).
bool InGrid(const std::vector<double>& grid, double s)
{
    long lo = 0, hi = static_cast<long>(grid.size());
    while (lo < hi) {
        long mid = lo + (hi - lo) / 2;
        int c = CmpDoubleTol(&s, &grid[Ix(mid)]);
        if (c == 0) return true;
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return false;
}

// The first grid point from the look-up index on with |s - grid| <= MinDs, or -1.
// The grid increases, so the scan stops once it has passed s.
long FromHint(const MolScattering& sc, long n, double s)
{
    long start = sc.iatCachePos.load();
    if (start < 0 || start >= n) return -1;
    const double tol = Cfg.MinDs;
    for (long k = start; k < n; k++) {
        double g = sc.sGrid[Ix(k)];
        if (std::fabs(s - g) <= tol) return k;
        if (g - s > tol) break;
    }
    return -1;
}

// The first grid point with |s - grid| <= MinDs, or -1, and the smallest distance of
// s to the grid (the largest double for an empty grid). The distance decreases up
// to the point where the grid passes s and grows after it, so bisection finds the
// first match and the two neighbours of s hold the smallest distance.
long FromStart(const MolScattering& sc, long n, double s, double& best)
{
    const double* g = sc.sGrid.data();
    const double tol = Cfg.MinDs;
    best = MathInfo.xmax;
    auto below = [tol](double gk, double v) { return v - gk > tol; };
    long first = std::lower_bound(g, g + n, s, below) - g;
    long near = std::lower_bound(g, g + n, s) - g;
    for (long k : {near - 1, near})
        if (k >= 0 && k < n) best = std::min(best, std::fabs(s - g[k]));
    if (first < n && std::fabs(s - g[first]) <= tol) return first;
    return -1;
}

// A warning written without the shared message buffer, which worker threads must
// not touch.
void SearchWarning(const char* fmt, double s)
{
    char text[128];
    std::snprintf(text, sizeof text, fmt, s);
    LogPrint(text);
}

// The grid point of s for the g-function look-ups (left in the look-up index), or -1.
long GfGridPoint(Molecule* mol, double s, bool warn)
{
    MolScattering& sc = mol->scat;
    long n = GridSize(sc);
    long k = FromHint(sc, n, s);
    if (k < 0) {
        if (warn) SearchWarning("Warning! Gf searching is not optimal! (s=%f) \n", s);
        double best = 0.0;
        k = FromStart(sc, n, s, best);
    }
    if (k >= 0) sc.iatCachePos.store(k);
    return k;
}

// The record of atoms i and j; every pair that is not two different atoms with a
// g-function ends the run.
const GfFunc& PairRecord(Molecule* mol, long i, long j)
{
    const MolScattering& sc = mol->scat;
    const char* name = mol->name.c_str();
    if (sc.Ngfi.empty())
        Fatal(Msg("GF>%s> Ngfi is not initialized. Has a Z-matrix been introduced?\n", name));
    long n = sc.ngfiAtoms;
    long r = i >= 0 && i < n && j >= 0 && j < n ? sc.Ngfi[Ix(i * n + j)] : -1;
    if (r < 0 || r >= static_cast<long>(sc.gfFuncs.size()))
        Fatal(Msg("GF>%s> No g-function for atomic pair %ld,%ld.\n", name, i + 1, j + 1));
    return sc.gfFuncs[Ix(r)];
}

bool SymbolsAre(const GfFunc& g, char c1, char c2, char c3, char c4)
{
    return (g.sym1[0] == c1 && g.sym1[1] == c2 && g.sym2[0] == c3 && g.sym2[1] == c4) ||
           (g.sym1[0] == c3 && g.sym1[1] == c4 && g.sym2[0] == c1 && g.sym2[1] == c2);
}
} // namespace

int CmpDouble(const double* a, const double* b)
{
    if (*a < *b) return -1;
    return *a > *b ? 1 : 0;
}

int CmpDoubleTol(const double* key, const double* elem)
{
    if (std::fabs(*key - *elem) <= GridMergeShare * Cfg.MinDs) return 0;
    return *key > *elem ? 1 : -1;
}

void MolInitSgrid(Molecule& mol)
{
    const double smin = Cfg.GFsmin, step = Cfg.GFstep;
    const double span = Cfg.GFsmax - smin;
    // The quotient is formed only once it is known to be small: a tiny step would
    // overflow it.
    if (!(step > 0.0) || span / static_cast<double>(SgridMaxPoints) > step)
        Fatal(Msg("MolInitSgrid> Invalid s grid (GFsmin=%f, GFsmax=%f, GFstep=%e).", smin, Cfg.GFsmax,
                  step));
    long n0 = span < 0.0 ? 0 : static_cast<long>(std::floor(span / step + 1.0));
    std::vector<double> grid;
    FatalOnAllocFail([&] { grid.resize(Ix(n0)); });
    for (long k = 0; k < n0; k++) grid[Ix(k)] = smin + static_cast<double>(k) * step;

    std::vector<double> add;
    for (GedCurveSet& set : GedCurveSets) {
        for (GedCurve& c : set.curves) {
            add.clear();
            long np = std::min(static_cast<long>(c.npts), static_cast<long>(c.s.size()));
            FatalOnAllocFail([&] {
                for (long p = 0; p < np; p++)
                    if (!InGrid(grid, c.s[Ix(p)])) add.push_back(c.s[Ix(p)]);
            });
            if (add.empty()) continue;
            if (static_cast<long>(grid.size() + add.size()) > SgridMaxPoints)
                Fatal(Msg("MolInitSgrid> Too many points of the s grid of '%s' (max %ld).",
                          mol.name.c_str(), SgridMaxPoints));
            FatalOnAllocFail([&] { grid.insert(grid.end(), add.begin(), add.end()); });
            std::sort(grid.begin(), grid.end(),
                      [](double a, double b) { return CmpDouble(&a, &b) < 0; });
        }
    }
    long n = static_cast<long>(grid.size());
    if (n == 0) Fatal(Msg("MolInitSgrid> The s grid of '%s' has no points.", mol.name.c_str()));

    MolScattering& sc = mol.scat;
    if (n != sc.sGridCount || static_cast<long>(sc.sGrid.size()) != n ||
        static_cast<long>(sc.Iat.size()) != n) {
        sc.sGridCount = 0;
        FatalOnAllocFail([&] {
            sc.sGrid.assign(Ix(n), 0.0);
            sc.Iat.assign(Ix(n), 0.0);
        });
        sc.sGridCount = static_cast<std::int32_t>(n);
    }
    std::copy(grid.begin(), grid.end(), sc.sGrid.begin());
    int count = GfExpectedCount(mol);
    if (count != 0) {
        MolAllocGf(count, static_cast<int>(n), mol);
        for (GfFunc& g : sc.gfFuncs) {
            g.Smin = grid.front();
            g.Smax = grid.back();
            g.Step = step;
        }
    }
    sc.scatVoltage = 0.0;
}

int MolIatAt(Molecule* mol, double s, double& iat, double& best, bool warn)
{
    Molecule* m = mol && mol->kind == MolKindDynamic ? MolFirstStatic(mol) : mol;
    best = MathInfo.xmax;
    iat = 0.0;
    if (s == 0.0) return 0;
    if (!m) m = mol;
    if (!m) return 1;
    MolScattering& sc = m->scat;
    long n = GridSize(sc);
    long k = FromHint(sc, n, s);
    if (k < 0) {
        if (warn) SearchWarning("Warning! Iat searching is not optimal! (s=%e)\n", s);
        k = FromStart(sc, n, s, best);
    }
    if (k < 0) return 1;
    sc.iatCachePos.store(k);
    iat = sc.Iat[Ix(k)];
    return 0;
}

void MolIatFatal(Molecule* mol, double s, double best)
{
    Molecule* m = mol && mol->kind == MolKindDynamic ? MolFirstStatic(mol) : mol;
    if (!m) m = mol;
    if (!m) Fatal("MolGetIat> No molecule.");
    Fatal(Msg("%s> Not found valid Iat for s=%.10e (best ds=%e)\n", m->name.c_str(), s, best));
}

long MolGfGridPoint(Molecule* mol, double s)
{
    if (!mol) return -1;
    return GfGridPoint(mol, s, Cfg.debug > GfSearchDebug);
}

double MolGetIat(Molecule* mol, double s)
{
    double iat = 0.0, best = 0.0;
    if (MolIatAt(mol, s, iat, best, Cfg.debug != 0)) MolIatFatal(mol, s, best);
    return iat;
}

double MolGetGf(Molecule* mol, long i, long j, double s)
{
    if (s == 0.0) return 0.0;
    if (!mol) Fatal("MolGetGf> No molecule.");
    long k = GfGridPoint(mol, s, Cfg.debug > GfSearchDebug);
    if (k < 0)
        Fatal(Msg("GF>%s> Not found g-function (atomic pair %ld,%ld) for s=%e\n", mol->name.c_str(),
                  i + 1, j + 1, s));
    const GfFunc& g = PairRecord(mol, i, j);
    if (k >= static_cast<long>(g.f.size()))
        Fatal(Msg("GF>%s> Not found g-function (atomic pair %ld,%ld) for s=%e\n", mol->name.c_str(),
                  i + 1, j + 1, s));
    return g.f[Ix(k)];
}

double MolGetGfSpline(Molecule* mol, long i, long j, double s)
{
    if (s == 0.0) return 0.0;
    if (!mol) Fatal("MolGetGfSpline> No molecule.");
    const GfFunc& g = PairRecord(mol, i, j);
    const MolScattering& sc = mol->scat;
    long n = std::min(GridSize(sc), static_cast<long>(g.f.size()));
    RealVec xa(1, std::max(n, 1L)), ya(1, std::max(n, 1L)), y2a(1, std::max(n, 1L));
    for (long k = 0; k < n; k++) {
        xa[k + 1] = sc.sGrid[Ix(k)];
        ya[k + 1] = g.f[Ix(k)];
        y2a[k + 1] = g.y2[Ix(k)];
    }
    double y = 0.0;
    splint_ran(xa, ya, y2a, n, &y, s);
    return y;
}

double MolGetGfTerm(Molecule* mol, char c1, char c2, char c3, char c4, double s)
{
    if (s == 0.0) return 0.0;
    if (!mol) Fatal("MolGetGfTerm> No molecule.");
    MolScattering& sc = mol->scat;
    long nrec = static_cast<long>(sc.gfFuncs.size());
    long r = -1;
    long start = sc.gfCachePos >= 0 && sc.gfCachePos < nrec ? sc.gfCachePos : 0;
    for (long q = start; q < nrec && r < 0; q++)
        if (SymbolsAre(sc.gfFuncs[Ix(q)], c1, c2, c3, c4)) r = q;
    for (long q = 0; q < start && r < 0; q++)
        if (SymbolsAre(sc.gfFuncs[Ix(q)], c1, c2, c3, c4)) r = q;
    if (r < 0) Fatal(Msg("GF>%s> Term %c%c-%c%c not found.", mol->name.c_str(), c1, c2, c3, c4));
    long k = GfGridPoint(mol, s, Cfg.debug != 0);
    const GfFunc& g = sc.gfFuncs[Ix(r)];
    if (k < 0 || k >= static_cast<long>(g.f.size()))
        Fatal(Msg("GF> Not found valid G-function for %s (s=%f;Term:%c%c-%c%c).", mol->name.c_str(), s,
                  c1, c2, c3, c4));
    sc.gfCachePos = r;
    return g.f[Ix(k)];
}

int GfMaxPair(int& Z1, int& Z2, Molecule*& mol, long& ai, long& aj)
{
    const char* noMol = "Molecule (with max or user-defined gf) was not found!";
    if (MolList.empty()) Fatal(noMol);
    bool automatic = Z1 < 1 || Z2 < 1;
    Molecule* win = nullptr;
    long winRec = -1;
    long bestProduct = -1;
    for (Molecule& top : MolList) {
        Molecule* m = MolFirstStatic(&top);
        if (!m) continue;
        const MolScattering& sc = m->scat;
        for (long r = 0; r < static_cast<long>(sc.gfFuncs.size()); r++) {
            const GfFunc& g = sc.gfFuncs[Ix(r)];
            int za = ElementZ(g.sym1[0], g.sym1[1]);
            int zb = ElementZ(g.sym2[0], g.sym2[1]);
            if (automatic) {
                long product = static_cast<long>(za) * zb;
                if (product > bestProduct) {
                    bestProduct = product;
                    win = m;
                    winRec = r;
                    Z1 = za;
                    Z2 = zb;
                }
            } else if ((za == Z1 && zb == Z2) || (za == Z2 && zb == Z1)) {
                win = m;
                winRec = r;
                break;
            }
        }
        if (!automatic && win) break;
    }
    if (!win) Fatal(noMol);
    const MolScattering& sc = win->scat;
    long n = sc.ngfiAtoms;
    for (long i = 0; i < n && !sc.Ngfi.empty(); i++)
        for (long j = 0; j < n; j++)
            if (sc.Ngfi[Ix(i * n + j)] == winRec) {
                mol = win;
                ai = i;
                aj = j;
                return 0;
            }
    Fatal("Atoms (in molecule with max or user defined gf) were not found.");
}
