// The merge of read GED term records into a molecule.
#include "vibration/termmerge.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "molecule/atoms.h"
#include "molecule/molecule.h"
#include "molecule/periodic.h"
#include "molecule/pointgroups.h"
#include "molecule/symelem.h"
#include "molecule/symmetry.h"
#include "numerics/divcheck.h"
#include "numerics/machar.h"
#include "vibration/termread.h"

namespace {
// Largest real-atom count whose pair count n(n-1)/2 still fits an int64.
constexpr std::int64_t TermAtomMax = 3037000499;
// Limits outside which a read value draws a warning: amplitudes in Angstrom,
// corrections in Angstrom, Morse parameters in 1/Angstrom, asymmetry constants in
// cubic Angstrom.
constexpr double AmplLow = 0.02;
constexpr double AmplHigh = 10.0;
constexpr double CorrLimit = 10.0;
constexpr double MorseLimit = 10.0;
constexpr double AsymLimit = 1e-4;
// A relative deviation from the group average above this draws a warning.
constexpr double SymDevWarn = 0.05;
// Relative deviations are kept below this, so that the percentage stays finite.
constexpr double SymDevCap = 1e300;

// Models of the asymmetry slot (setting ImolAnhTermModel).
constexpr int AnhAsym = 1;
constexpr int AnhMorse = 2;

// pre * v / l^4 (divide) or v * l^4 / post, formed on the mantissas of v and l so
// that no intermediate value leaves the range of doubles; in the range the result
// is the one of the plain formula, rounding for rounding. False when it overflows.
// l is not 0 when divide is set.
bool Pow4(double pre, double v, double l, bool divide, double post, double& out)
{
    int ev = 0, el = 0;
    const double mv = std::frexp(v, &ev);
    const double ml = std::frexp(l, &el);
    const double ml4 = ml * ml * ml * ml;
    const double mant = divide ? (pre * mv) / ml4 : (mv * ml4) / post;
    const long e = divide ? ev - 4L * el : ev + 4L * el;
    int em = 0;
    std::frexp(mant, &em);
    if (mant != 0.0 && e + em > DBL_MAX_EXP) return false;
    out = std::ldexp(mant, static_cast<int>(std::max(e, -4L * DBL_MAX_EXP)));
    return true;
}

void ConvertUnits(std::vector<GedTerm>& recs, int aunits)
{
    const int model = Cfg.ImolAnhTermModel;
    if (model != AnhAsym && model != AnhMorse) Fatal("Unknown setting of ImolAnhTermModel");
    if (aunits < AUnitsKA3 || aunits > AUnitsMoAm1) Fatal("Unknown a-Units");
    if (model == AnhMorse && aunits != AUnitsMoAm1)
        LogPrint(" Warning, input asymmetry parameters will be converted to Morse parameters!\n");
    if (model == AnhAsym && aunits == AUnitsMoAm1)
        LogPrint(" Warning, input Morse parameters will be converted to asymmetry parameters!\n");
    for (std::size_t k = 0; k < recs.size(); k++) {
        GedTerm& r = recs[k];
        const double v = r.asym, l = r.ampl;
        const int term = static_cast<int>(k + 1);
        double out = v;
        bool ok = true;
        if (model == AnhAsym) {
            if (aunits == AUnitsKpm3) out = v * 1e-6;
            if (aunits == AUnitsC3pm3) out = v * 1e-6 / 6.0;
            if (aunits == AUnitsMoAm1) ok = Pow4(1.0, v, l, false, 6.0, out);
        } else if (aunits != AUnitsMoAm1) {
            if (l == 0.0) Fatal(Msg("  Zero amplitude in term %d!", term));
            const double pre = aunits == AUnitsKA3 ? 6.0 : aunits == AUnitsKpm3 ? 6e-6 : 1e-6;
            ok = Pow4(pre, v, l, true, 1.0, out);
        }
        if (!ok)
            Fatal(Msg("UpdEdTerms> Asymmetry parameter %e of term %d with amplitude %e cannot be "
                      "converted.",
                      v, term, l));
        r.asym = out;
    }
}

void WarnStrange(const std::vector<GedTerm>& recs)
{
    const int model = Cfg.ImolAnhTermModel;
    for (std::size_t k = 0; k < recs.size(); k++) {
        const GedTerm& r = recs[k];
        const int term = static_cast<int>(k + 1);
        if (r.ampl < AmplLow || r.ampl > AmplHigh)
            LogMsg(" Warning, strange value %f for the amplitude in term %d!\n", r.ampl, term);
        if (r.corr < -CorrLimit || r.corr > CorrLimit)
            LogMsg(" Warning, strange value %f for the correction in term %d!\n", r.corr, term);
        if (model == AnhMorse && (r.asym < -MorseLimit || r.asym > MorseLimit))
            LogMsg(" Warning, strange value %f for the Morse parameter in term %d!\n", r.asym,
                   term);
        if (model == AnhAsym && (r.asym < -AsymLimit || r.asym > AsymLimit))
            LogMsg(" Warning, strange value %f for the asymmetry parameter in term %d!\n", r.asym,
                   term);
    }
}

void Renumber(std::vector<GedTerm>& recs, const std::vector<RenumPair>& pairs)
{
    LogPrint("  Perfom atom renumeration....");
    const auto renum = [&](std::int64_t a) {
        for (const RenumPair& p : pairs)
            if (p.first == a) return p.second;
        return a;
    };
    for (GedTerm& r : recs) {
        r.atomI = renum(r.atomI);
        r.atomJ = renum(r.atomJ);
    }
    LogPrint("Ok\n");
}

// Record r as a term of a new array: every slot set, groups not given as 0.
void StoreNew(GedTerm& t, const GedTerm& r)
{
    t = GedTerm{};
    t.termWord0 = 1;
    t.atomI = r.atomI;
    t.atomJ = r.atomJ;
    t.ra = r.ra;
    t.ampl = r.ampl;
    t.amplFactor = 1.0;
    t.corr = r.corr;
    t.asym = r.asym;
    t.amplStatMin = MathInfo.xmax;
    t.amplStatMax = -MathInfo.xmax;
    t.corrStatMin = MathInfo.xmax;
    t.corrStatMax = -MathInfo.xmax;
    t.raGroup = r.raGroup >= 0 ? r.raGroup : 0;
    t.amplGroup = r.amplGroup >= 0 ? r.amplGroup : 0;
}

bool SameSymbol(const Molecule& m, std::int64_t atom, char c1, char c2)
{
    if (static_cast<std::size_t>(atom) >= m.atoms.atomSymbols.size()) return false;
    const auto& s = m.atoms.atomSymbols[static_cast<std::size_t>(atom)];
    return s[0] == c1 && s[1] == c2;
}

// Terms into a molecule that has atoms.
int MergeWithAtoms(Molecule& m, const std::vector<GedTerm>& recs, const TermSymbols& sym)
{
    const int n = static_cast<int>(recs.size());
    const std::int64_t N = m.atoms.realAtomCount;
    const std::int64_t expected = N >= 1 && N <= TermAtomMax ? N * (N - 1) / 2 : -1;
    if (expected != n) {
        LogMsg("  Incorrect number of terms. Expected %ld, but found %d. \n",
               static_cast<long>(expected), n);
        return 1;
    }
    bool bad = false;
    const std::int64_t atoms = m.atoms.atomCount;
    for (std::size_t k = 0; k < recs.size(); k++) {
        const std::int64_t a = recs[k].atomI, b = recs[k].atomJ;
        const bool aok = a >= 0 && a < atoms, bok = b >= 0 && b < atoms;
        if (!aok) LogMsg("  Atom number (%ld) incorrect.\n", static_cast<long>(a + 1));
        if (!bok) LogMsg("  Atom number (%ld) incorrect.\n", static_cast<long>(b + 1));
        if (a == b)
            LogMsg("  Atom pair (%ld-%ld) incorrect.\n", static_cast<long>(a + 1),
                   static_cast<long>(a + 1));
        if (aok && !SameSymbol(m, a, sym.i1[k], sym.i2[k]))
            LogMsg("  Atom %ld type (%c%c) incorrect.\n", static_cast<long>(a + 1), sym.i1[k],
                   sym.i2[k]);
        if (bok && !SameSymbol(m, b, sym.j1[k], sym.j2[k]))
            LogMsg("  Atom %ld type (%c%c) incorrect.\n", static_cast<long>(b + 1), sym.j1[k],
                   sym.j2[k]);
        bad = bad || !aok || !bok || a == b || (aok && !SameSymbol(m, a, sym.i1[k], sym.i2[k])) ||
              (bok && !SameSymbol(m, b, sym.j1[k], sym.j2[k]));
    }
    if (bad) return 2;

    MolTermBlock& tb = m.terms;
    if (!(tb.termFlags & TermsMade)) {
        FatalOnAllocFail([&] { tb.terms.assign(recs.size(), GedTerm{}); });
        tb.amplIndex = {};
        tb.termCount = n;
        tb.termFlags |= TermsMade;
        for (std::size_t k = 0; k < recs.size(); k++) StoreNew(tb.terms[k], recs[k]);
    } else {
        for (const GedTerm& r : recs) {
            GedTerm* t = MolFindTerm(&m, r.atomI, r.atomJ);
            if (!t) {
                LogMsg("  Cannot find pair (%ld-%ld) in the list of terms.\n",
                       static_cast<long>(r.atomI + 1), static_cast<long>(r.atomJ + 1));
                return 3;
            }
            t->termWord0 = 1;
            t->ra = r.ra;
            t->ampl = r.ampl;
            t->amplFactor = 1.0;
            t->corr = r.corr;
            t->asym = r.asym;
            if (r.raGroup >= 0) t->raGroup = r.raGroup;
            if (r.amplGroup >= 0) t->amplGroup = r.amplGroup;
        }
    }
    tb.termFlags |= TermsAmplReady;
    return 0;
}

// Terms into a molecule without atoms: the field names the atoms.
int MergeWithoutAtoms(Molecule& m, const std::vector<GedTerm>& recs, const TermSymbols& sym)
{
    const std::int64_t n = static_cast<std::int64_t>(recs.size());
    const std::int64_t N = m.atoms.realAtomCount;
    std::int64_t low = 0, high = -1;
    bool pairsOk = true;
    for (const GedTerm& r : recs) {
        low = std::min({low, r.atomI, r.atomJ});
        high = std::max({high, r.atomI, r.atomJ});
        pairsOk = pairsOk && r.atomI != r.atomJ;
    }
    // The atoms 0 .. M of the field must make exactly the n pairs of the N atoms of
    // the formula. Beyond that, every atom must be named and no pair may join an atom
    // with itself: an atom without a symbol, or a pair that is no pair, would leave
    // the molecule with atoms that nothing defines.
    bool ok = low >= 0 && high < TermAtomMax && N >= 1 && N <= TermAtomMax && pairsOk &&
              high * (high + 1) / 2 == n && N * (N - 1) / 2 == n && high + 1 == N;
    std::vector<char> named;
    if (ok) {
        FatalOnAllocFail([&] { named.assign(static_cast<std::size_t>(N), 0); });
        for (const GedTerm& r : recs)
            named[static_cast<std::size_t>(r.atomI)] = named[static_cast<std::size_t>(r.atomJ)] = 1;
        ok = std::find(named.begin(), named.end(), 0) == named.end();
    }
    MolTermBlock& tb = m.terms;
    if (!ok) {
        LogPrint("  Invalid numeration of atoms.\n");
        if (!(tb.termFlags & TermsMade)) {
            tb.terms = {};
            tb.termCount = 0;
        }
        return 4;
    }
    FatalOnAllocFail([&] {
        MolInitAtoms(&m, N);
        tb.terms.assign(recs.size(), GedTerm{});
    });
    tb.amplIndex = {};
    tb.termCount = n;
    std::vector<std::array<char, 2>>& symbols = m.atoms.atomSymbols;
    for (std::size_t k = 0; k < recs.size(); k++) {
        symbols[static_cast<std::size_t>(recs[k].atomI)] = {sym.i1[k], sym.i2[k]};
        symbols[static_cast<std::size_t>(recs[k].atomJ)] = {sym.j1[k], sym.j2[k]};
        StoreNew(tb.terms[k], recs[k]);
    }
    for (std::size_t a = 0; a < symbols.size(); a++) {
        const int z = ElementZ(symbols[a][0], symbols[a][1]);
        m.atoms.atomicNumbers[a] = z;
        m.atoms.masses[a] = SymbolMass(symbols[a][0], symbols[a][1]);
    }
    tb.termFlags |= TermsMade | TermsAmplReady;
    return 0;
}

// The average of values, without a sum that leaves the range of doubles.
double Mean(const std::vector<double>& values)
{
    const double count = static_cast<double>(values.size());
    double big = 0.0;
    for (double v : values) big = std::max(big, std::fabs(v));
    double sum = 0.0;
    if (big > MathInfo.xmax / count) {
        for (double v : values) sum += v / count;
        return sum;
    }
    for (double v : values) sum += v;
    return sum / count;
}

// |value - average| / average, or / |average| when absolute; halves are taken first
// so that the difference cannot overflow (the quotient is the same).
double RelDev(double value, double average, bool absolute)
{
    const double d = std::fabs(value * 0.5 - average * 0.5);
    const double den = (absolute ? std::fabs(average) : average) * 0.5;
    if (QuotOverflows(d, den)) return den < 0.0 ? -SymDevCap : SymDevCap;
    return std::max(-SymDevCap, std::min(SymDevCap, d / den));
}

void LogTermTable(const std::vector<GedTerm>& terms, const std::vector<int>& group)
{
    for (std::size_t k = 0; k < terms.size(); k++) {
        const GedTerm& t = terms[k];
        LogMsg("%5d %4ld %4ld %9.6f %9.6f %9.6f %9.6f %9.6f %4d\n", static_cast<int>(k + 1),
               static_cast<long>(t.atomI + 1), static_cast<long>(t.atomJ + 1), t.ra, t.ampl,
               t.amplFactor, t.corr, t.asym, group[k]);
    }
}

double& Quantity(GedTerm& t, int q)
{
    switch (q) {
    case 0: return t.ra;
    case 1: return t.ampl;
    case 2: return t.amplFactor;
    case 3: return t.corr;
    default: return t.asym;
    }
}

// Terms that a symmetry operation maps onto each other get the averages of their
// values.
void Symmetrize(Molecule& m)
{
    LogPrint(" Symmetrizing parameters of terms.\n");
    std::vector<GedTerm>& terms = m.terms.terms;
    const SymState& st = m.sym;
    // Positions of the terms of each pair, in term order.
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::size_t>> byPair;
    for (std::size_t k = 0; k < terms.size(); k++)
        byPair[std::minmax(terms[k].atomI, terms[k].atomJ)].push_back(k);
    // The molecule atom onto which the element maps atom, or -1.
    const auto image = [&](const SymElement& el, std::int64_t atom) -> std::int64_t {
        const std::int32_t s = SymAtomIndex(&m, atom);
        if (s < 0 || static_cast<std::size_t>(s) >= el.perm.size()) return -1;
        const std::int64_t p = el.perm[static_cast<std::size_t>(s)];
        if (p < 0 || static_cast<std::size_t>(p) >= st.atoms.size()) return -1;
        return st.atoms[static_cast<std::size_t>(p)].atom;
    };
    std::vector<int> group(terms.size(), 0);
    int groups = 0;
    for (std::size_t t = 0; t < terms.size(); t++) {
        if (group[t] != 0) continue;
        group[t] = ++groups;
        const auto spread = [&](const SymElement& el) {
            const std::int64_t a = image(el, terms[t].atomI), b = image(el, terms[t].atomJ);
            if (a < 0 || b < 0) return;
            const auto it = byPair.find(std::minmax(a, b));
            if (it == byPair.end()) return;
            const auto after = std::upper_bound(it->second.begin(), it->second.end(), t);
            if (after != it->second.end()) group[*after] = group[t];
        };
        for (const SymElement& el : st.primary)
            if (el.type != SymIdentity) spread(el);
        for (const SymElement& el : st.secondary) spread(el);
    }
    LogMsg("  %d group(s) of symmetrically-equivalent terms.\n", groups);
    if (Cfg.debug != 0) {
        LogPrint("  Unsymmetrized terms:\n");
        LogTermTable(terms, group);
    }

    static constexpr const char* Names[5] = {"r_a", "l", "sl", "corr", "a"};
    struct Worst {
        bool set = false;
        double dev = 0.0;
        std::size_t term = 0;
        double before = 0.0;
    };
    Worst worst[5];
    for (Worst& w : worst) w.dev = MathInfo.eps;
    std::vector<std::size_t> members;
    std::vector<double> values;
    for (int g = 1; g <= groups; g++) {
        members.clear();
        for (std::size_t k = 0; k < terms.size(); k++)
            if (group[k] == g) members.push_back(k);
        double average[5];
        for (int q = 0; q < 5; q++) {
            values.clear();
            for (std::size_t k : members) values.push_back(Quantity(terms[k], q));
            average[q] = Mean(values);
        }
        for (std::size_t k : members) {
            for (int q = 0; q < 5; q++) {
                if (average[q] == 0.0) continue;
                double& v = Quantity(terms[k], q);
                const double dev = RelDev(v, average[q], q >= 3);
                if (dev > worst[q].dev) {
                    worst[q] = {true, dev, k, v};
                    if (q == 0) std::printf("%e\n", dev);
                }
                if (dev > SymDevWarn)
                    LogMsg(
                        "Warning! Term %d (Sg=%d) (%ld...%ld): %s is too unsymmetric, %f (%f avg)\n",
                        static_cast<int>(k + 1), g, static_cast<long>(terms[k].atomI + 1),
                        static_cast<long>(terms[k].atomJ + 1), Names[q], v, average[q]);
                v = average[q];
            }
        }
    }
    for (int q = 0; q < 5; q++) {
        if (!worst[q].set) continue;
        GedTerm& t = terms[worst[q].term];
        LogMsg(
            "  Most unsymmetrical %s=%e vs. average=%e (term %d: %ld...%ld) [%.1f%% difference]\n",
            Names[q], worst[q].before, Quantity(t, q), static_cast<int>(worst[q].term + 1),
            static_cast<long>(t.atomI + 1), static_cast<long>(t.atomJ + 1), worst[q].dev * 100.0);
    }
    if (Cfg.debug != 0) {
        LogPrint("  Symmetrized terms:\n");
        LogTermTable(terms, group);
    }
}
} // namespace

int UpdEdTerms(Molecule* mol, std::vector<GedTerm>& recs, const TermSymbols& sym,
               const std::vector<RenumPair>& pairs, int aunits)
{
    if (!mol) return 2;
    const std::size_t n = recs.size();
    if (sym.i1.size() != n || sym.j1.size() != n || sym.i2.size() != n || sym.j2.size() != n)
        Fatal("UpdEdTerms> Symbols do not match the terms.");
    if (aunits != AUnitsNone) ConvertUnits(recs, aunits);
    WarnStrange(recs);
    if (!pairs.empty()) Renumber(recs, pairs);

    Molecule& m = *mol;
    const int rc = (m.atoms.geomFlags & GeomAtomsMade) ? MergeWithAtoms(m, recs, sym)
                                                       : MergeWithoutAtoms(m, recs, sym);
    if (rc != 0) return rc;
    if (Cfg.GvibSymmInput == 0) return 0;
    // The terms are made equal by the group of the coordinates as they stand, found
    // here unless the molecule already holds it: the same terms come out whether or
    // not a report showed the symmetry first, and whatever changed the geometry since.
    // A molecule that the search cannot take (no coordinates, as when the terms made
    // its atoms; atoms that coincide) keeps its terms as read.
    if (SymRefreshIfSearchable(m) != 0) return 0;
    Symmetrize(m);
    return 0;
}
