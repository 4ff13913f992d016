// Geometric quantities of a molecule as functions of one refinement group.
#include "refine/geomderiv.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/fatal.h"
#include "core/settings.h"
#include "core/log.h"
#include "molecule/geometry.h"
#include "molecule/geomprm.h"
#include "molecule/inertia.h"
#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "molecule/zmxyz.h"
#include "numerics/angles.h"
#include "numerics/machar.h"
#include "refine/depesd.h"
#include "refine/lsqstate.h"
#include "refine/potderiv.h"
#include "refine/prmvec.h"

namespace {
// Shifts every parameter of one family that carries the group.
double ShiftFamily(Molecule* mol, const ZmFamily& fam, std::int64_t count, std::int32_t type,
                   std::int64_t group, double x, double last)
{
    // The loop runs to the smaller of the declared count and the length of the family's groups
    // array, so a groups array shorter than count is never read past its end.
    for (std::int64_t p = 0; p < count && p < static_cast<std::int64_t>(fam.groups.size()); p++)
        if (fam.groups[static_cast<std::size_t>(p)] == group)
            last = MolAddPrm(mol, type, static_cast<std::uint64_t>(p), x);
    // Gives the value MolAddPrm returned for the last matching parameter, or the incoming last
    // unchanged when no parameter of the family carries the group.
    return last;
}
} // namespace

double MolShiftGroup(Molecule* mol, std::int64_t group, int type, double x)
{
    // A null molecule shifts nothing and reports 0, the same result as a group that matches no
    // parameter.
    if (!mol) return 0.0;
    MolZmatrix& zm = mol->zm;
    double last = 0.0;
    switch (type) {
    case PrmCart: return ShiftFamily(mol, zm.cart, zm.nCart, PrmCart, group, x, last);
    case PrmBond: return ShiftFamily(mol, zm.bond, zm.nBond, PrmBond, group, x, last);
    // Angle and dihedral codes both shift both families, angles first. The dihedral pass starts
    // from the angle pass's last value, so that value survives when no dihedral matches.
    case PrmAngle:
    case PrmDihedral:
        last = ShiftFamily(mol, zm.angle, zm.nAngle, PrmAngle, group, x, last);
        return ShiftFamily(mol, zm.dihedral, zm.nDihedral, PrmDihedral, group, x, last);
    default: return last;
    }
}

double MinGeomFunc(int type, int group, int depType, int i, int j, int k, double x, int l,
                   Molecule* mol)
{
    MolShiftGroup(mol, group, type, x);
    // The Cartesian coordinates must be rebuilt from the shifted z-matrix before any measure, or
    // the measures below would still see the unshifted geometry.
    MolXyzRefresh(*mol);
    double v = 0.0;
    switch (depType) {
    case DepDistance: v = MolDist(i, j, *mol); break;
    case DepAngle: v = MolAngle(i, j, k, *mol); break;
    case DepTorsion: v = MolTorsion(i, j, k, l, *mol); break;
    case DepOop: v = MolOop(i, j, k, l, *mol); break;
    case DepX: v = mol->atoms.x[static_cast<std::size_t>(i)]; break;
    case DepY: v = mol->atoms.y[static_cast<std::size_t>(i)]; break;
    case DepZ: v = mol->atoms.z[static_cast<std::size_t>(i)]; break;
    case DepRotA:
    case DepRotB:
    case DepRotC:
        // The rotational constants are recomputed from the shifted coordinates; the rrpatm member
        // of the chosen constant A, B or C is the value taken.
        MolCalcRotConst(*mol, 0);
        v = (depType == DepRotA ? mol->rot.rotA : depType == DepRotB ? mol->rot.rotB : mol->rot.rotC)
                .rrpatm;
        break;
    default:
        // On an unknown type the shift is undone and the coordinates rebuilt before Fatal is
        // reached, so the molecule is left unshifted there too.
        MolShiftGroup(mol, group, type, -x);
        MolXyzRefresh(*mol);
        Fatal(Msg("Unknown parameter type=%d", depType));
    }
    // The group is taken back by adding -x rather than by restoring saved values, and the
    // coordinates are rebuilt so that the caller sees the unshifted geometry.
    MolShiftGroup(mol, group, type, -x);
    MolXyzRefresh(*mol);
    return v;
}

namespace {
// The z-matrix parameters of a molecule that carry a group, with their values, so
// that a shifted geometry can be taken back exactly.
struct GroupParams {
    // Parallel vectors: entry i holds the parameter code, the index within its family and the
    // value it had before any shift.
    std::vector<std::int32_t> type;
    std::vector<std::uint64_t> index;
    std::vector<double> value;
};

// Selects the families the same way MolShiftGroup does, and in the same order (angles before
// dihedrals), so the saved list covers the parameters a shift of the same group and type would
// move.
GroupParams SaveGroup(Molecule* mol, std::int64_t group, int type)
{
    GroupParams gp;
    MolZmatrix& zm = mol->zm;
    const auto take = [&](const ZmFamily& fam, std::int64_t count, std::int32_t t) {
        for (std::int64_t p = 0; p < count && p < static_cast<std::int64_t>(fam.groups.size()); p++)
            if (fam.groups[static_cast<std::size_t>(p)] == group) {
                gp.type.push_back(t);
                gp.index.push_back(static_cast<std::uint64_t>(p));
                // The value is read here, before any shift, so that RestoreGroup can set it back
                // exactly instead of subtracting x again.
                gp.value.push_back(fam.values[static_cast<std::size_t>(p)]);
            }
    };
    if (type == PrmCart) take(zm.cart, zm.nCart, PrmCart);
    if (type == PrmBond) take(zm.bond, zm.nBond, PrmBond);
    if (type == PrmAngle || type == PrmDihedral) {
        take(zm.angle, zm.nAngle, PrmAngle);
        take(zm.dihedral, zm.nDihedral, PrmDihedral);
    }
    return gp;
}

void RestoreGroup(Molecule* mol, const GroupParams& gp)
{
    // Setting the saved values, rather than subtracting the shift, keeps repeated Ridders
    // evaluations from building up rounding drift in the z-matrix.
    for (std::size_t i = 0; i < gp.type.size(); i++) MolSetPrm(mol, gp.type[i], gp.index[i], gp.value[i]);
}

// Every pair distance (hi > lo, dummies counted) of the molecule with the group
// shifted by x, the parameters taken back afterwards.
void ShiftedDistances(Molecule* mol, std::int64_t group, int type, double x, const GroupParams& gp,
                      std::vector<double>& out)
{
    // Order matters: the coordinates are rebuilt from the shifted parameters before the parameters
    // are set back. The distances below then read the shifted coordinates while the z-matrix
    // already holds its saved values.
    MolShiftGroup(mol, group, type, x);
    MolXyzRefresh(*mol);
    RestoreGroup(mol, gp);
    const int atoms = static_cast<int>(mol->atoms.atomCount);
    std::size_t q = 0;
    // Pairs are packed as (1,0), (2,0), (2,1), (3,0), and so on, so pair (hi, lo) lands at
    // hi(hi-1)/2 + lo. For example, (3,1) goes to slot 4, and out must hold
    // atomCount(atomCount-1)/2 entries: 6 for 4 atoms.
    for (int hi = 1; hi < atoms; hi++)
        for (int lo = 0; lo < hi; lo++) out[q++] = MolDist(hi, lo, *mol);
}

// Analytic derivatives of the distances by a Cartesian parameter group: only atoms on
// Cartesian lines whose coordinate is a parameter of the group move, by the line's
// multiplier.
void CartesianDeriv(Molecule* mol, std::int64_t group, std::vector<std::vector<double>>& pd)
{
    // Current positions are needed because the derivative depends on the pair vector at the
    // unshifted geometry.
    MolXyzRefresh(*mol);
    const MolZmatrix& zm = mol->zm;
    const MolAtoms& at = mol->atoms;
    const auto atoms = static_cast<std::size_t>(at.atomCount);
    std::vector<double> dx(atoms, 0.0), dy(atoms, 0.0), dz(atoms, 0.0);
    // Gives the line's multiplier when the Cartesian parameter prm belongs to the group, and 0
    // otherwise, including for a negative prm or one past nCart or past the groups array.
    const auto factor = [&](std::int32_t prm, double mult) {
        if (prm < 0 || prm >= zm.nCart || static_cast<std::size_t>(prm) >= zm.cart.groups.size()) return 0.0;
        return zm.cart.groups[static_cast<std::size_t>(prm)] == group ? mult : 0.0;
    };
    // Only the first min(atomCount, zmLines) lines are read. Atoms without a Cartesian line keep
    // zero displacement, so they contribute nothing.
    for (std::size_t a = 0; a < atoms && a < zm.zmLines.size(); a++) {
        const ZmLine& ln = zm.zmLines[a];
        if (ln.kind != ZmLineCartesian) continue;
        dx[a] = factor(ln.cartPrm(0), ln.cartMult(0));
        dy[a] = factor(ln.cartPrm(1), ln.cartMult(1));
        dz[a] = factor(ln.cartPrm(2), ln.cartMult(2));
    }
    for (std::size_t hi = 1; hi < atoms; hi++)
        for (std::size_t lo = 0; lo < hi; lo++) {
            // From r² = |r_hi - r_lo|², dr/dg = (r_hi - r_lo)·(dr_hi - dr_lo) / r. For example,
            // with atoms at x = 0 and x = 3 and only hi moving with multiplier 2, d = 3·2 = 6 and
            // the derivative is 6/3 = 2.
            const double d = (at.x[hi] - at.x[lo]) * (dx[hi] - dx[lo]) + (at.y[hi] - at.y[lo]) * (dy[hi] - dy[lo]) +
                             (at.z[hi] - at.z[lo]) * (dz[hi] - dz[lo]);
            // Coincident atoms make every coordinate difference zero and so d = 0; the division is
            // then skipped and r = 0 is never divided by.
            pd[hi][lo] = d != 0.0 ? d / MolDist(static_cast<int>(hi), static_cast<int>(lo), *mol) : 0.0;
        }
}

// Ridders' extrapolation of the derivatives at 0 of N quantities evaluated together:
// eval(x, out) fills the N values at the shift x. First step h; the rows stop when
// the largest error of a row is within DerTol, or when any quantity got worse. A
// quantity q with wrap[q] set is an angle whose differences are brought into
// [-pi, pi] first. Results into ans.
template <class Eval>
void RiddersMany(std::size_t N, double h, const std::vector<char>* wrap, Eval&& eval, std::vector<double>& ans)
{
    // With no quantities, ans is left as the caller passed it.
    if (N == 0) return;
    constexpr int R = RiddersRows;
    // a[(j * R + i) * N + q]: extrapolation j of row i for quantity q.
    std::vector<double> a(static_cast<std::size_t>(R * R) * N), fp(N), fm(N), err(N, MathInfo.xmax);
    ans.assign(N, 0.0);
    const auto A = [&](int j, int i, std::size_t q) -> double& {
        return a[(static_cast<std::size_t>(j * R + i)) * N + q];
    };
    const auto central = [&](std::size_t q) {
        double d = fp[q] - fm[q];
        // For example, values 3.1 and -3.1 rad differ by -6.2 raw, but by about 0.083 once brought
        // into [-pi, pi], which is the true small change across the branch cut.
        if (wrap && (*wrap)[q]) d = MinWrapAngle(d);
        return d / (2.0 * h);
    };
    eval(h, fp);
    eval(-h, fm);
    // Row 0 holds the plain central difference at the first step h, which also serves as the
    // answer until an extrapolation beats it.
    for (std::size_t q = 0; q < N; q++) ans[q] = A(0, 0, q) = central(q);
    for (int i = 1; i < R; i++) {
        // Each row divides the step by 1.4, so row 9, the last of 10 rows, uses about h/20.7.
        h /= RiddersCon;
        eval(h, fp);
        eval(-h, fm);
        for (std::size_t q = 0; q < N; q++) A(0, i, q) = central(q);
        double fac = RiddersCon2, rowErr = 0.0;
        for (int j = 1; j <= i; j++) {
            for (std::size_t q = 0; q < N; q++) {
                // Neville extrapolation to zero step: fac = 1.4^(2j) removes the next even power
                // of h from the error. For example, at j = 1, v = (1.96·A(0,i) - A(0,i-1)) / 0.96.
                const double v = (A(j - 1, i, q) * fac - A(j - 1, i - 1, q)) / (fac - 1.0);
                A(j, i, q) = v;
                // The error estimate is the larger distance from v to the two lower-order
                // estimates it came from. It is made relative by |v| unless v is 0, in which case
                // it stays absolute.
                double errt = std::max(std::fabs(v - A(j - 1, i, q)), std::fabs(v - A(j - 1, i - 1, q)));
                if (v != 0.0) errt /= std::fabs(v);
                rowErr = std::max(rowErr, errt);
                // Each quantity keeps its own best estimate independently of the others, so one
                // noisy quantity does not spoil the answers already found for the rest.
                if (errt <= err[q]) {
                    err[q] = errt;
                    ans[q] = v;
                }
            }
            fac *= RiddersCon2;
        }
        // The sweep stops once every quantity at every order of this row has a relative error
        // within DerTol.
        if (rowErr <= DerTol) break;
        bool worse = false;
        for (std::size_t q = 0; q < N && !worse; q++)
            worse = std::fabs(A(i, i, q) - A(i - 1, i - 1, q)) >= std::fabs(2.0 * err[q] * ans[q]);
        if (worse) break;
    }
}

// The values of every member of a group (the defining parameter and its links),
// so that a shift through MinAddPrms can be taken back exactly.
struct MemberValues {
    // value[0] is the group's defining parameter, and value[i + 1] is link i, in the order
    // SaveMembers reads them.
    std::vector<double> value;
};

MemberValues SaveMembers(const MinPrm& g)
{
    MemberValues mv;
    mv.value.push_back(MolQueryPrm(g.Mp, g.type, static_cast<std::uint64_t>(g.Pn)));
    for (const MinPrmLink& l : g.links) mv.value.push_back(MolQueryPrm(l.Mp, l.typ, static_cast<std::uint64_t>(l.Pn)));
    return mv;
}

void RestoreMembers(const MinPrm& g, const MemberValues& mv)
{
    MolSetPrm(g.Mp, g.type, static_cast<std::uint64_t>(g.Pn), mv.value[0]);
    for (std::size_t i = 0; i < g.links.size(); i++) {
        const MinPrmLink& l = g.links[i];
        MolSetPrm(l.Mp, l.typ, static_cast<std::uint64_t>(l.Pn), mv.value[i + 1]);
    }
}

// Group k (from 0) shifted by x through MinAddPrms, so that every member and link
// moves.
void ShiftGroupK(LsqState* st, int k, double x)
{
    // The vector is 1-based with groupCount entries, all zero except entry k + 1, so only group k
    // receives the shift.
    RealVec dv = dvector(1, st->groupCount());
    dv[k + 1] = x;
    MinAddPrms(dv, st);
}

// Each static member of a molecule's pseudoconformer tree, depth first.
template <class Fn>
void ForEachStatic(Molecule& m, Fn&& fn)
{
    // A static molecule is a leaf and gets the callback; a dynamic one recurses into its children;
    // any other kind is skipped.
    if (m.kind == MolKindStatic) {
        fn(m);
        return;
    }
    if (m.kind == MolKindDynamic)
        for (Molecule& c : m.children) ForEachStatic(c, fn);
}
} // namespace

void MinRijDeriv(Molecule* mol, LsqState* st, int k)
{
    // A null pointer, a group index out of range, no refine entry for the group or an empty pair
    // matrix all return without writing.
    if (!mol || !st || k < 0 || k >= st->groupCount()) return;
    if (static_cast<std::size_t>(k) >= mol->refine.entries.size()) return;
    std::vector<std::vector<double>>& pd = mol->refine.entries[static_cast<std::size_t>(k)].pairDeriv;
    if (pd.empty()) return;
    const MinPrm& gr = st->groups[static_cast<std::size_t>(k)];
    // Cartesian groups move atoms linearly, so their derivatives are exact and no finite
    // differences are taken.
    if (gr.type == PrmCart) {
        CartesianDeriv(mol, gr.group, pd);
        return;
    }
    const int atoms = static_cast<int>(mol->atoms.atomCount);
    // N is the pair count atoms(atoms-1)/2; zero or one atom gives N = 0 and nothing to do.
    const std::size_t N = static_cast<std::size_t>(atoms) * static_cast<std::size_t>(atoms > 0 ? atoms - 1 : 0) / 2;
    if (N == 0) return;
    // The values are saved once, before any shift, so every Ridders evaluation restores the same
    // starting geometry.
    const GroupParams gp = SaveGroup(mol, gr.group, gr.type);
    std::vector<double> ans(N);
    // No wrap vector is passed: distances have no branch cut.
    RiddersMany(N, Cfg.RijDerStep, nullptr,
                [&](double x, std::vector<double>& out) { ShiftedDistances(mol, gr.group, gr.type, x, gp, out); }, ans);
    std::size_t q = 0;
    // The pairs are unpacked in the same hi/lo order ShiftedDistances packs them, so ans[q] lands
    // on its own pair.
    for (int hi = 1; hi < atoms; hi++)
        for (int lo = 0; lo < hi; lo++) pd[static_cast<std::size_t>(hi)][static_cast<std::size_t>(lo)] = ans[q++];
}

void MinDerivPrep(LsqState* st)
{
    if (!st) return;
    for (int k = 0; k < st->groupCount(); k++) {
        const MinPrm& gr = st->groups[static_cast<std::size_t>(k)];
        // Only these four codes change interatomic distances, so other groups get no pair
        // derivatives here.
        if (gr.type != PrmBond && gr.type != PrmAngle && gr.type != PrmDihedral && gr.type != PrmCart) continue;
        for (std::size_t mi = 0; mi < MolList.size(); mi++) {
            const auto idx = static_cast<std::int64_t>(mi);
            bool moves = gr.Mn == idx;
            // Molecule mi is visited when the group's first member or any of its links lies in it,
            // the same test as GroupHasMemberIn.
            for (const MinPrmLink& l : gr.links) moves = moves || l.Mn == idx;
            if (!moves) continue;
            // Pair derivatives are stored per static molecule; a dynamic molecule is reached
            // through its static children.
            ForEachStatic(MolList[mi], [&](Molecule& m) { MinRijDeriv(&m, st, k); });
        }
    }
    for (int k = 0; k < st->groupCount(); k++)
        if (st->groups[static_cast<std::size_t>(k)].type == PrmPotCoef) MinWeightDeriv(st, k);
}

void MinRotConstDeriv(LsqState* st, int k)
{
    if (!st || k < 0 || k >= st->groupCount()) return;
    const auto n = static_cast<std::size_t>(st->rotCount());
    // Nothing is done without observed rotational constants or without a derivative row for group
    // k.
    if (n == 0 || static_cast<std::size_t>(k) >= st->rotDeriv.size()) return;
    const MinPrm& g = st->groups[static_cast<std::size_t>(k)];
    // The saved member values let each evaluation be undone exactly before the next shift.
    const MemberValues mv = SaveMembers(g);
    std::vector<double> ans;
    RiddersMany(n, Cfg.RotCDerStep, nullptr,
                [&](double x, std::vector<double>& out) {
                    // Each evaluation shifts group k with all its links, recomputes the rotational
                    // constants of every listed molecule, reads the model values through rotModel
                    // and then restores the members.
                    ShiftGroupK(st, k, x);
                    for (Molecule& m : MolList) MolCalcRotConstAll(m, 0);
                    for (std::size_t j = 0; j < n; j++) out[j] = *st->rotModel[j];
                    RestoreMembers(g, mv);
                },
                ans);
    // The constants are recomputed once more from the restored parameters, because the last
    // evaluation left them at a shifted geometry.
    for (Molecule& m : MolList) MolCalcRotConstAll(m, 0);
    st->rotDeriv[static_cast<std::size_t>(k)] = ans;
}

void MinRestrGeomDeriv(LsqState* st, int m, int k)
{
    if (!st || m < 0 || static_cast<std::size_t>(m) >= MolList.size() || k < 0 || k >= st->groupCount()) return;
    Molecule& mol = MolList[static_cast<std::size_t>(m)];
    MolRefineStore& rs = mol.refine;
    std::vector<GeomPrm>& list = mol.lists.restrGeom;
    std::size_t pos = 0;
    while (pos < rs.restrGroups.size() && rs.restrGroups[pos] != k) pos++;
    if (pos == rs.restrGroups.size() || rs.restrDeriv.size() != list.size()) return;
    const MinPrm& g = st->groups[static_cast<std::size_t>(k)];
    const MemberValues mv = SaveMembers(g);
    std::vector<char> wrap(list.size());
    for (std::size_t r = 0; r < list.size(); r++)
        wrap[r] = list[r].type == GeomPrmTorsion || list[r].type == GeomPrmOop;
    std::vector<double> ans;
    RiddersMany(list.size(), Cfg.RestrGDerStep, &wrap,
                [&](double x, std::vector<double>& out) {
                    ShiftGroupK(st, k, x);
                    GeomPrmCalc(&mol, static_cast<std::int64_t>(list.size()), list.data());
                    for (std::size_t r = 0; r < list.size(); r++) out[r] = list[r].value;
                    RestoreMembers(g, mv);
                },
                ans);
    // The restraint values are recomputed at the restored geometry, since the last evaluation left
    // them at a shifted one.
    GeomPrmCalc(&mol, static_cast<std::int64_t>(list.size()), list.data());
    // Row r, column pos holds d(restraint r)/d(group k).
    for (std::size_t r = 0; r < list.size(); r++) rs.restrDeriv[r][pos] = ans[r];
}
