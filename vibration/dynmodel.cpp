// The added pseudoconformers of a dynamic molecule: their coordinates, geometry,
// GED terms and scattering data from the basic pseudoconformers.
#include "vibration/dynmodel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "molecule/atoms.h"
#include "molecule/gedterms.h"
#include "molecule/molecule.h"
#include "molecule/zmatrix.h"
#include "molecule/zmxyz.h"
#include "numerics/lsq.h"
#include "numerics/svd.h"
#include "vibration/dynweights.h"

namespace {
// Width of the rule of the polynomial reports.
constexpr int PolyRuleWidth = 67;
// The "PS=>" line is wrapped before a dot is added to a line of this length, and
// (with three or more basic pseudoconformers) before a bracket is added to one at
// least PsBracketWrap long.
constexpr std::size_t PsDotWrap = 69;
constexpr std::size_t PsBracketWrap = 64;
// Relative cut-off of the singular values when the numbers of added
// pseudoconformers per interval are solved for.
constexpr double SdcSvdCutoff = 1e-6;
// The counts are rounded down; one that the solution misses a whole number by no
// more than this from below (rounding of the solve: 0.9999999999999998 for 1) is
// that number.
constexpr double SdcCountTol = 1e-9;

std::size_t Ix(std::int64_t i)
{
    return static_cast<std::size_t>(i);
}

std::size_t BasicCount(const Molecule& dyn)
{
    const std::size_t nb = dyn.basicPsconfCount > 0 ? static_cast<std::size_t>(dyn.basicPsconfCount) : 0;
    return std::min(nb, dyn.children.size());
}

std::size_t AddedCount(const Molecule& dyn)
{
    return dyn.children.size() - BasicCount(dyn);
}

void LogRule()
{
    LogPrint((std::string(PolyRuleWidth, '-') + "\n").c_str());
}

// The head of a polynomial report: title, rule, power and the form of the polynomial,
// each part a write of its own.
void PolyHead(const char* title, int m)
{
    LogPrint(" \n");
    LogPrint(title);
    LogRule();
    LogMsg("PlnPower = %d \n", m - 1);
    LogPrint("a");
    for (int k = 1; k < m; k++) LogMsg("+ %s*x^%d", LogCoefName(k).c_str(), k);
    LogPrint(" \n");
}

// The least-squares polynomial of m coefficients through (x_j, y_j), its
// chi-square and its coefficients of the powers of x. The fit runs in the coordinate
// scaled onto [-1, 1]: raw powers of a bond length or an angle lose the fit to their
// conditioning at moderate powers. With fewer distinct coordinates than m the
// coefficients the points cannot determine stay 0 (the lowest-power polynomial through
// them).
struct PolyFit {
    PolyLsq lsq;
    RealVec p;
    double chisq = 0.0;
};

// The storage of the fits through n points, made once for all the fits of a table and
// before its head: a power whose m x m matrix cannot be held ends the run with the
// matrix's message before a head of m terms is written.
PolyFit MakePolyWork(const Molecule& dyn)
{
    const int n = static_cast<int>(dyn.pot.DynBasicOrder.size()), m = dyn.pot.DynRelaxPln;
    PolyFit work;
    polyfit_init(work.lsq, n, m);
    work.p = dvector(1, m);
    return work;
}

void FitPoly(const std::vector<double>& x, const std::vector<double>& y, int m, PolyFit& f,
             const Molecule& dyn, const char* what)
{
    const int n = static_cast<int>(x.size());
    RealVec xs = dvector(1, n), ys = dvector(1, n), sig = dvector(1, n);
    for (int j = 1; j <= n; j++) {
        xs[j] = x[Ix(j - 1)];
        ys[j] = y[Ix(j - 1)];
        sig[j] = 1.0;
    }
    bool finite = polyfit(xs, ys, sig, n, m, f.lsq, &f.chisq) == 0;
    if (finite) {
        polycoef(f.lsq, f.p);
        for (int k = 1; k <= m; k++) finite = finite && std::isfinite(f.p[k]);
    }
    if (!finite)
        Fatal(Msg("DynPoly> '%s': The polynomial of %s leaves the range of doubles.", dyn.name.c_str(),
                  what));
}

double PolyValue(const PolyFit& f, double x, const Molecule& dyn, const char* what)
{
    double v;
    {
        FpTrapsHeld held;
        v = polyev(f.lsq, x);
    }
    if (!std::isfinite(v))
        Fatal(Msg("DynPoly> '%s': The polynomial of %s has no finite value at x=%e.", dyn.name.c_str(),
                  what, x));
    return v;
}

// "<label>:[err <chi-square>] => " and the coefficients, one line.
void PolyLine(const std::string& label, const PolyFit& f, int m)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, ":[err %1.3e] => ", f.chisq);
    std::string line = label + buf;
    for (int k = 1; k <= m; k++) {
        std::snprintf(buf, sizeof buf, "% f ", f.p[k]);
        line += buf;
    }
    line += " \n";
    LogPrint(line.c_str());
}

// The coordinates of the basic pseudoconformers in DynBasicOrder.
std::vector<double> BasicCoords(const Molecule& dyn)
{
    std::vector<double> x;
    for (std::int64_t b : dyn.pot.DynBasicOrder) x.push_back(DynCoordGet(&dyn.children[Ix(b)]));
    return x;
}

// The basic pseudoconformers must share the first one's atoms and z-matrix layout:
// every added one is built on that layout from their parameters by index.
void CheckBasicLayout(const Molecule& dyn)
{
    const Molecule& first = dyn.children[0];
    const MolZmatrix& f = first.zm;
    for (std::size_t i = 1; i < BasicCount(dyn); i++) {
        const Molecule& b = dyn.children[i];
        const MolZmatrix& z = b.zm;
        if (b.atoms.atomCount != first.atoms.atomCount || z.nBond != f.nBond ||
            z.nAngle != f.nAngle || z.nDihedral != f.nDihedral || z.nCart != f.nCart)
            Fatal(Msg("DynInitGeom> The z-matrix of '%s' (%ld atoms; %ld, %ld, %ld, %ld parameters) "
                      "does not match that of '%s' (%ld atoms; %ld, %ld, %ld, %ld parameters).",
                      b.name.c_str(), static_cast<long>(b.atoms.atomCount), static_cast<long>(z.nBond),
                      static_cast<long>(z.nAngle), static_cast<long>(z.nDihedral),
                      static_cast<long>(z.nCart), first.name.c_str(),
                      static_cast<long>(first.atoms.atomCount), static_cast<long>(f.nBond),
                      static_cast<long>(f.nAngle), static_cast<long>(f.nDihedral),
                      static_cast<long>(f.nCart)));
    }
}

bool HasCoordinate(const Molecule& m)
{
    const MolZmatrix& zm = m.zm;
    const ZmFamily* fams[] = {&zm.bond, &zm.angle, &zm.dihedral};
    const std::int64_t counts[] = {zm.nBond, zm.nAngle, zm.nDihedral};
    for (int f = 0; f < 3; f++)
        for (std::size_t i = 0; i < Ix(counts[f]) && i < fams[f]->groups.size(); i++)
            if (fams[f]->groups[i] == -1) return true;
    return false;
}

void CopyGroups(ZmFamily& dst, const ZmFamily& src, std::int64_t count)
{
    for (std::size_t i = 0; i < Ix(count) && i < dst.groups.size() && i < src.groups.size(); i++)
        dst.groups[i] = src.groups[i];
}

// An added pseudoconformer on the first one's atoms and z-matrix layout, values 0.
void BuildAdded(Molecule& a, const Molecule& first)
{
    const MolAtoms& fa = first.atoms;
    const std::size_t n = Ix(fa.atomCount);
    ZmFree(a);
    a.atoms.atomCount = fa.atomCount;
    a.atoms.realAtomCount = fa.realAtomCount;
    FatalOnAllocFail([&] {
        a.atoms.x.assign(n, 0.0);
        a.atoms.y.assign(n, 0.0);
        a.atoms.z.assign(n, 0.0);
        a.atoms.atomicNumbers = fa.atomicNumbers;
        a.atoms.atomSymbols = fa.atomSymbols;
        // Masses too: the centre of mass and the inertia of an added pseudoconformer
        // would otherwise divide by a total mass of 0.
        a.atoms.masses = fa.masses;
    });
    a.atoms.geomFlags |= GeomAtomsMade;

    const MolZmatrix& fz = first.zm;
    MolZmatrix& z = a.zm;
    ZmAlloc(a, fz.nBond, fz.nAngle, fz.nDihedral, fz.nCart);
    z.nBond = fz.nBond;
    z.nAngle = fz.nAngle;
    z.nDihedral = fz.nDihedral;
    z.nCart = fz.nCart;
    ZmReallocIfSet(a);
    z.zmOrder = fz.zmOrder;
    // The whole line of every atom: a dihedral written as -name keeps its factor -1
    // and a centroid its atoms, or the added geometry would differ in kind.
    z.zmLines = fz.zmLines;
    const ZmFamily* src[] = {&fz.bond, &fz.angle, &fz.dihedral, &fz.cart};
    ZmFamily* dst[] = {&z.bond, &z.angle, &z.dihedral, &z.cart};
    const std::int64_t counts[] = {fz.nBond, fz.nAngle, fz.nDihedral, fz.nCart};
    for (int f = 0; f < 4; f++)
        for (std::size_t i = 0; i < Ix(counts[f]); i++) {
            dst[f]->names[i] = src[f]->names[i];
            dst[f]->groups[i] = src[f]->groups[i];
        }
    z.zmFlags |= ZmMade;
}

// Formats "[%1.2f]" of v.
std::string Bracket(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%1.2f]", v);
    return buf;
}

// The "PS=>" line: brackets at the interval ends, a dot per added pseudoconformer.
class PsLine {
public:
    explicit PsLine(bool wrapBrackets) : wrapBrackets_(wrapBrackets) {}
    void Dot()
    {
        if (line_.size() >= PsDotWrap) Wrap();
        line_ += '.';
    }
    void Mark(double v)
    {
        if (wrapBrackets_ && line_.size() >= PsBracketWrap) Wrap();
        line_ += Bracket(v);
    }
    void End()
    {
        LogPrint(line_.c_str());
        LogPrint("\n");
    }

private:
    void Wrap()
    {
        LogPrint((line_ + "\n").c_str());
        line_.clear();
    }
    bool wrapBrackets_;
    std::string line_ = "PS=> ";
};
} // namespace

void GdynSDC(Molecule* dyn)
{
    std::vector<Molecule>& pscs = dyn->children;
    const std::size_t nb = BasicCount(*dyn);
    const std::size_t nadd = AddedCount(*dyn);
    // One basic pseudoconformer leaves no interval to place the added ones in.
    if (nb < 2) Fatal("Invalid number of pseudoconformers (ret=2).\n");

    // Ascending coordinate, the lower index first among equal ones.
    std::vector<double> c(nb);
    for (std::size_t j = 0; j < nb; j++) c[j] = DynCoordGet(&pscs[j]);
    std::vector<std::int64_t> order(nb);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::int64_t a, std::int64_t b) { return c[Ix(a)] < c[Ix(b)]; });
    dyn->pot.DynBasicOrder = order;

    std::size_t next = nb;  // the next added pseudoconformer in record order
    if (nb == 2) {
        const double a = c[0], b = c[1];
        PsLine line(false);
        line.Mark(a);
        for (std::size_t k = 1; k <= nadd; k++) {
            DynCoordSet(&pscs[next++], a + (b - a) * static_cast<double>(k) / static_cast<double>(nadd + 1));
            line.Dot();
        }
        line.Mark(b);
        line.End();
        return;
    }

    // With one spacing d in every interval, gap g_k holds n_k = g_k/d - 1 added ones
    // and the counts add up to nadd: for the first nb-2 intervals,
    // g_(i-1) (n_1 + ... + n_(nb-2)) + G n_i = g_(i-1) (nadd + 1) - G, G the last gap.
    std::vector<double> x(nb), g(nb - 1);
    for (std::size_t j = 0; j < nb; j++) x[j] = c[Ix(order[j])];
    for (std::size_t k = 0; k + 1 < nb; k++) g[k] = x[k + 1] - x[k];
    const double G = g[nb - 2];
    const int M = static_cast<int>(nb - 2);
    RealMat a = dmatrix(1, M, 1, M), v = dmatrix(1, M, 1, M);
    RealVec w = dvector(1, M), rhs = dvector(1, M), n = dvector(1, M);
    for (int i = 1; i <= M; i++) {
        for (int j = 1; j <= M; j++) a[i][j] = g[Ix(i - 1)] + (i == j ? G : 0.0);
        rhs[i] = g[Ix(i - 1)] * static_cast<double>(nadd + 1) - G;
    }
    {
        // Gaps far beyond any coordinate give no finite counts: refused below.
        FpTrapsHeld held;
        svdcmp(a, M, M, w, v, "GdynSDC");
        double wmax = 0.0;
        for (int j = 1; j <= M; j++) wmax = std::max(wmax, w[j]);
        for (int j = 1; j <= M; j++)
            if (w[j] < SdcSvdCutoff * wmax) w[j] = 0.0;
        svbksb(a, w, v, M, M, rhs, n);
    }
    std::vector<std::size_t> counts(nb - 1, 0);
    std::size_t used = 0;
    for (int i = 1; i <= M; i++) {
        const double f = std::floor(n[i] + SdcCountTol);
        if (!(f >= 0.0)) Fatal("Invalid number of pseudoconformers. (ret=1).\n");
        // More than nadd in one interval leaves a negative rest for the last.
        if (f > static_cast<double>(nadd) || used + static_cast<std::size_t>(f) > nadd)
            Fatal("Invalid number of pseudoconformers (ret=2).\n");
        counts[Ix(i - 1)] = static_cast<std::size_t>(f);
        used += counts[Ix(i - 1)];
    }
    counts[nb - 2] = nadd - used;

    PsLine line(true);
    for (std::size_t k = 0; k + 1 < nb; k++) {
        line.Mark(x[k]);
        const std::size_t nk = counts[k];
        for (std::size_t j = 1; j <= nk; j++) {
            DynCoordSet(&pscs[next++], x[k] + g[k] * static_cast<double>(j) / static_cast<double>(nk + 1));
            line.Dot();
        }
    }
    line.Mark(x[nb - 1]);
    line.End();
}

void DynStructPoly(Molecule* dyn)
{
    std::vector<Molecule>& pscs = dyn->children;
    const Molecule& first = pscs[0];
    const int m = dyn->pot.DynRelaxPln;
    const std::size_t nb = BasicCount(*dyn);
    const std::vector<double> x = BasicCoords(*dyn);
    PolyFit fit = MakePolyWork(*dyn);
    PolyHead(Msg("%s> Structural polynoms for additional pseudoconformers:\n", dyn->name.c_str()), m);
    const std::int64_t counts[] = {first.zm.nBond, first.zm.nAngle, first.zm.nDihedral, first.zm.nCart};
    for (int f = 0; f < 4; f++) {
        const std::int32_t slot = f + 1;  // bonds, angles, dihedrals, then Cartesian parameters
        const ZmFamily& ff = ZmFamilyOf(first, slot);
        for (std::size_t i = 0; i < Ix(counts[f]); i++) {
            if (ff.groups[i] < 0) continue;
            std::vector<double> y;
            for (std::int64_t b : dyn->pot.DynBasicOrder)
                y.push_back(ZmFamilyOf(pscs[Ix(b)], slot).values[i]);
            const std::string& pname = ff.names[i];
            FitPoly(x, y, m, fit, *dyn, pname.c_str());
            char label[128];
            std::snprintf(label, sizeof label, "%10s", pname.c_str());
            PolyLine(label, fit, m);
            for (std::size_t k = nb; k < pscs.size(); k++)
                ZmFamilyOf(pscs[k], slot).values[i] =
                    PolyValue(fit, DynCoordGet(&pscs[k]), *dyn, pname.c_str());
        }
    }
    LogRule();
}

void DynInitGeom(Molecule* dyn)
{
    std::vector<Molecule>& pscs = dyn->children;
    const std::size_t nb = BasicCount(*dyn);
    const std::size_t nadd = AddedCount(*dyn);
    if (nadd > 0) LogPrint("\n Init geometry of additional pseudoconformers...\n");
    if (nb == 0) Fatal("Non-Rigid coordinate not found!");
    Molecule& first = pscs[0];
    if (!HasCoordinate(first)) Fatal("Non-Rigid coordinate not found!");
    CheckBasicLayout(*dyn);
    for (std::size_t i = 1; i < nb; i++) {
        MolZmatrix& z = pscs[i].zm;
        CopyGroups(z.bond, first.zm.bond, z.nBond);
        CopyGroups(z.angle, first.zm.angle, z.nAngle);
        CopyGroups(z.dihedral, first.zm.dihedral, z.nDihedral);
        CopyGroups(z.cart, first.zm.cart, z.nCart);
    }
    for (std::size_t k = nb; k < pscs.size(); k++) BuildAdded(pscs[k], first);
    if (nadd > 0) {
        GdynSDC(dyn);
        DynStructPoly(dyn);
        for (std::size_t k = nb; k < pscs.size(); k++) {
            pscs[k].zm.zmFlags |= ZmChanged;
            MolXyzRefresh(pscs[k]);
        }
        dyn->pot.DynGeomDone = 1;
        LogPrint("Init geometry of additional pseudoconformers.Ok\n");
    } else {
        dyn->pot.DynGeomDone = 1;
    }
}

void DynVibrPoly(Molecule* dyn)
{
    std::vector<Molecule>& pscs = dyn->children;
    const Molecule& first = pscs[0];
    const int m = dyn->pot.DynRelaxPln;
    const std::size_t nb = BasicCount(*dyn);
    PolyFit fit = MakePolyWork(*dyn);
    PolyHead("Vibrational polynoms for additional pseudoconformers:\n", m);
    if (first.atoms.realAtomCount >= 2) {
        const std::vector<double> x = BasicCoords(*dyn);
        const std::size_t nt = first.terms.terms.size();
        enum Pass { Ampl, Corr, Asym };
        for (Pass pass : {Ampl, Corr, Asym}) {
            const char* tag = pass == Ampl ? "Ampl" : pass == Corr ? "Corr" : "Asym";
            for (std::size_t q = 0; q < nt; q++) {
                std::vector<double> y;
                for (std::int64_t b : dyn->pot.DynBasicOrder) {
                    const GedTerm& t = pscs[Ix(b)].terms.terms[q];
                    y.push_back(pass == Ampl ? t.ampl * t.amplFactor : pass == Corr ? t.corr : t.asym);
                }
                char label[64];
                std::snprintf(label, sizeof label, "[%s%4d]", tag, static_cast<int>(q + 1));
                FitPoly(x, y, m, fit, *dyn, label);
                PolyLine(label, fit, m);
                for (std::size_t k = nb; k < pscs.size(); k++) {
                    GedTerm& t = pscs[k].terms.terms[q];
                    const double v = PolyValue(fit, DynCoordGet(&pscs[k]), *dyn, label);
                    if (pass == Ampl) {
                        t.ampl = v;
                        t.amplFactor = 1.0;
                    } else if (pass == Corr) {
                        t.corr = v;
                    } else {
                        t.asym = v;
                        pscs[k].terms.termFlags |= TermsAmplReady;
                    }
                }
            }
        }
    }
    LogRule();
}

void GedDynVibr(Molecule* dyn)
{
    std::vector<Molecule>& pscs = dyn->children;
    const std::size_t nb = BasicCount(*dyn);
    const std::size_t nadd = AddedCount(*dyn);
    if (nadd > 0) LogPrint("\n Init vibro.info of additional pseudoconformers...\n");
    for (std::size_t i = 0; i < nb; i++)
        if (!(pscs[i].zm.zmFlags & ZmMade))
            Fatal(Msg("GedDynVibr> The geomery for all pseudoconformes of (%s) is not initialized.",
                      dyn->name.c_str()));
    if (nb == 0) {
        dyn->pot.DynVibrDone = 1;
        return;
    }
    const Molecule& first = pscs[0];
    const std::vector<GedTerm>& ft = first.terms.terms;
    auto samePair = [](const GedTerm& t, std::int64_t i, std::int64_t j) {
        return (t.atomI == i && t.atomJ == j) || (t.atomI == j && t.atomJ == i);
    };

    // The basic pseudoconformers in the first one's pair order.
    for (std::size_t i = 1; i < nb; i++) {
        Molecule& b = pscs[i];
        std::vector<GedTerm>& bt = b.terms.terms;
        if (bt.size() != ft.size())
            Fatal(Msg("GedDynVibr> '%s' has %lu GED terms, '%s' %lu.", b.name.c_str(),
                      static_cast<unsigned long>(bt.size()), first.name.c_str(),
                      static_cast<unsigned long>(ft.size())));
        b.terms.termCount = first.terms.termCount;
        bool resorted = false;
        for (std::size_t p = 0; p < ft.size(); p++) {
            const std::int64_t ai = ft[p].atomI, aj = ft[p].atomJ;
            if (samePair(bt[p], ai, aj)) continue;
            std::size_t q = 0;
            while (q < bt.size() && !samePair(bt[q], ai, aj)) q++;
            if (q == bt.size())
                Fatal(Msg("GedDynVibr> '%s' has no GED term of atoms %ld and %ld.", b.name.c_str(),
                          static_cast<long>(ai + 1), static_cast<long>(aj + 1)));
            GedTerm& s = bt[q];
            GedTerm& d = bt[p];
            std::swap(s.atomI, d.atomI);
            std::swap(s.atomJ, d.atomJ);
            std::swap(s.ra, d.ra);
            std::swap(s.ampl, d.ampl);
            std::swap(s.amplFactor, d.amplFactor);
            std::swap(s.corr, d.corr);
            std::swap(s.asym, d.asym);
            resorted = true;
        }
        for (std::size_t p = 0; p < ft.size(); p++) {
            bt[p].raGroup = ft[p].raGroup;
            bt[p].amplGroup = ft[p].amplGroup;
        }
        if (resorted) LogMsg(" %s> GED terms have been re-sorted.\n", b.name.c_str());
        b.terms.amplIndex = first.terms.amplIndex;
    }

    // Fresh terms for the added ones, on the first one's pairs and groups.
    for (std::size_t k = nb; k < pscs.size(); k++) {
        Molecule& a = pscs[k];
        if (a.atoms.atomCount == 0) Fatal("InitPsAmpl> Geometry of pseudoconformers in not initialized.");
        InitTerms(&a);
        std::vector<GedTerm>& at = a.terms.terms;
        if (at.size() != ft.size())
            Fatal(Msg("GedDynVibr> '%s' has %lu GED terms, '%s' %lu.", a.name.c_str(),
                      static_cast<unsigned long>(at.size()), first.name.c_str(),
                      static_cast<unsigned long>(ft.size())));
        for (std::size_t p = 0; p < at.size(); p++) {
            at[p].termWord0 = ft[p].termWord0;
            at[p].atomI = ft[p].atomI;
            at[p].atomJ = ft[p].atomJ;
            at[p].raGroup = ft[p].raGroup;
            at[p].amplGroup = ft[p].amplGroup;
        }
        a.terms.amplIndex = first.terms.amplIndex;
        // Their r_a follow from their geometry at the next term update.
        a.terms.termFlags |= TermsGeomChanged;
    }
    if (nadd > 0) {
        DynVibrPoly(dyn);
        dyn->pot.DynVibrDone = 1;
        LogPrint("Init vibro.info of additional pseudoconformers.Ok\n");
    } else {
        dyn->pot.DynVibrDone = 1;
    }
}

void DynInitGfun(Molecule* dyn)
{
    std::vector<Molecule>& pscs = dyn->children;
    const std::size_t nb = BasicCount(*dyn);
    if (AddedCount(*dyn) == 0 || nb == 0) {
        dyn->pot.DynGfunDone = 1;
        return;
    }
    const MolScattering& fs = pscs[0].scat;
    LogPrint("\n Init g-functions of additional pseudoconformers...\n");
    LogMsg(" Copy %d g-functions for each additional pseudoconformer. \n", fs.gfFuncCount);
    for (std::size_t k = nb; k < pscs.size(); k++) {
        MolScattering& s = pscs[k].scat;
        FatalOnAllocFail([&] {
            s.gfFuncs = fs.gfFuncs;
            s.sGrid = fs.sGrid;
            s.Iat = fs.Iat;
            s.Ngfi = fs.Ngfi;
        });
        s.gfFuncCount = fs.gfFuncCount;
        s.sGridCount = fs.sGridCount;
        s.ngfiAtoms = fs.ngfiAtoms;
        s.scatReady = 1;
    }
    dyn->pot.DynGfunDone = 1;
    LogPrint("Init g-functions of additional pseudoconformers.Ok\n\n");
}

void DynZmatrixRead(Molecule* dyn)
{
    if (DynPrmReady(dyn)) DynInitGeom(dyn);
    DynUpdateWeights(dyn);
}
