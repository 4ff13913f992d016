// The term table of PRINT GRAPHTERMS.
#include "report/graphterms.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "molecule/atoms.h"
#include "molecule/gedterms.h"
#include "molecule/molecule.h"
#include "numerics/divcheck.h"
#include "report/reportfile.h"
#include "report/termreport.h"

namespace {
// Room for any double in "%.6f" or "%.6e" (at most 317 characters).
constexpr std::size_t NumberSize = 400;

// One stick of the table.
struct TermStick {
    int term = 0;            // position in the molecule's terms
    double r = 0.0;          // Angstrom
    double amplitude = 0.0;  // |l * f|
    int mult = 1;
};

void Rule(std::FILE* out)
{
    std::fprintf(out, " ------------------------------------------------------------------\n");
}


// The same element pair in either order, both symbol characters compared.
bool SamePair(const Molecule& m, const GedTerm& a, const GedTerm& b)
{
    const auto& ai = m.atoms.atomSymbols[static_cast<std::size_t>(a.atomI)];
    const auto& aj = m.atoms.atomSymbols[static_cast<std::size_t>(a.atomJ)];
    const auto& bi = m.atoms.atomSymbols[static_cast<std::size_t>(b.atomI)];
    const auto& bj = m.atoms.atomSymbols[static_cast<std::size_t>(b.atomJ)];
    return (ai == bi && aj == bj) || (ai == bj && aj == bi);
}

// |r1 - r2| <= dif, on halves so that the difference cannot overflow (for normal
// numbers the comparison is the same).
bool Within(double r1, double r2, double dif)
{
    return std::fabs(r1 * 0.5 - r2 * 0.5) <= dif * 0.5;
}

[[noreturn]] void BadTerm(const Molecule& m, std::size_t k, const char* what, double value)
{
    Fatal(Msg("TermsTable> Invalid %s (%e) of term %lu of '%s'.", what, value,
              static_cast<unsigned long>(k + 1), m.name.c_str()));
}

// The position of a stick: r_a, or with RdfMultR the shifted distance
// r_a + (l f)^2 / (r_a + corr), r_a + corr being the distance of the geometry.
double StickPosition(const Molecule& m, std::size_t k, double lf)
{
    const GedTerm& t = m.terms.terms[k];
    if (Cfg.RdfMultR == 0) return t.ra;
    if (SumOverflows(t.ra, t.corr)) BadTerm(m, k, "distance", t.ra);
    const double r = t.ra + t.corr;
    if (ProdOverflows(lf, lf)) BadTerm(m, k, "amplitude", lf);
    const double l2 = lf * lf;
    if (QuotOverflows(l2, r)) BadTerm(m, k, "distance r_a+corr", r);
    const double shift = l2 / r;
    if (SumOverflows(t.ra, shift)) BadTerm(m, k, "shift", shift);
    return t.ra + shift;
}
} // namespace

void PrintTermsTable(Molecule* mol)
{
    if (!mol) return;
    const Molecule& m = *mol;
    const std::int32_t flags = m.terms.termFlags;
    if (!(flags & TermsMade) || !(flags & TermsRaReady) || !(m.atoms.geomFlags & GeomAtomsMade))
        return;

    const std::vector<GedTerm>& terms = m.terms.terms;
    const std::int64_t atoms = std::min<std::int64_t>(
        m.atoms.atomCount, static_cast<std::int64_t>(
                               std::min(m.atoms.atomSymbols.size(), m.atoms.atomicNumbers.size())));
    std::vector<TermStick> sticks;
    FatalOnAllocFail([&] { sticks.resize(terms.size()); });
    for (std::size_t k = 0; k < terms.size(); k++) {
        const GedTerm& t = terms[k];
        if (t.atomI < 0 || t.atomJ < 0 || t.atomI >= atoms || t.atomJ >= atoms)
            Fatal(Msg("TermsTable> Invalid atoms (%ld,%ld) of term %lu of '%s'.",
                      static_cast<long>(t.atomI + 1), static_cast<long>(t.atomJ + 1),
                      static_cast<unsigned long>(k + 1), m.name.c_str()));
        const double lf = TermScaledAmpl(m, k, "TermsTable");
        sticks[k] = {static_cast<int>(k), StickPosition(m, k, lf), std::fabs(lf), 1};
    }
    std::stable_sort(sticks.begin(), sticks.end(), [](const TermStick& a, const TermStick& b) {
        return TermSortCmp(a.r, b.r) < 0;
    });

    const double dif = Cfg.RdfTermDif;
    if (dif >= 0.0)
        for (TermStick& s : sticks) {
            int mult = 0;
            for (const TermStick& o : sticks)
                if (SamePair(m, terms[static_cast<std::size_t>(s.term)],
                             terms[static_cast<std::size_t>(o.term)]) &&
                    Within(s.r, o.r, dif))
                    mult++;
            s.mult = mult;
        }

    std::FILE* out = ReportFile();
    std::fprintf(out, " \n");
    std::fprintf(out, " %s> ED terms with contributions. Xmol=%.2e\n", m.name.c_str(), m.molx);
    Rule(out);
    std::fprintf(out, "       r    |  Contribution  |   At1   At2   |   Mol name   | Mult \n");
    Rule(out);
    std::fprintf(out, "   0.000000       0.000000       ---   ---       --------     ---- \n");
    char R[NumberSize], C[NumberSize];
    char li[AtomLabelSize], lj[AtomLabelSize];
    for (const TermStick& s : sticks) {
        const std::size_t k = static_cast<std::size_t>(s.term);
        const GedTerm& t = terms[k];
        // The product of the atomic numbers and the count is an integer before it
        // becomes a height.
        const std::int64_t zz =
            static_cast<std::int64_t>(m.atoms.atomicNumbers[static_cast<std::size_t>(t.atomI)]) *
            m.atoms.atomicNumbers[static_cast<std::size_t>(t.atomJ)] * s.mult;
        const double base = static_cast<double>(zz);
        if (ProdOverflows(base, m.molx)) BadTerm(m, k, "mole fraction", m.molx);
        double c = base * m.molx;
        if (s.amplitude != 0.0 && Cfg.RdfTermDivAmpl != 0) {
            if (QuotOverflows(c, s.amplitude)) BadTerm(m, k, "amplitude", s.amplitude);
            c /= s.amplitude;
        }
        if (Cfg.RdfMultR == 0) {
            if (QuotOverflows(c, s.r)) BadTerm(m, k, "distance", s.r);
            c /= s.r;
        }
        std::snprintf(R, sizeof R, "%.6f", s.r);
        std::snprintf(C, sizeof C, "%.6e", c);
        AtomLabel(li, m, t.atomI);
        AtomLabel(lj, m, t.atomJ);
        std::fprintf(out, " %10s       %f                     \n", R, 0.0);
        std::fprintf(out, " %10s   %12s     %5s %5s        %s       %3d\n", R, C, li, lj,
                     m.name.c_str(), s.mult);
        std::fprintf(out, " %10s       %f                     \n", R, 0.0);
    }
    // The closing line: RdfRto when it lies beyond the last stick, else 1 A beyond it.
    // Without sticks, RdfRto when it is positive, else 1 A.
    double close = 0.0;
    if (sticks.empty()) {
        close = Cfg.RdfRto > 0.0 ? Cfg.RdfRto : 1.0;
    } else {
        const double last = sticks.back().r;
        close = Cfg.RdfRto > last ? Cfg.RdfRto : last + 1.0;
    }
    std::snprintf(R, sizeof R, "%.6f", close);
    std::fprintf(out, " %10s       %f                     \n", R, 0.0);
    Rule(out);
    std::fprintf(out, " \n");
    std::fflush(out);
}

void AtomLabel(char (&buf)[AtomLabelSize], const Molecule& m, std::int64_t a)
{
    const auto& s = m.atoms.atomSymbols[static_cast<std::size_t>(a)];
    if (s[1] == ' ')
        std::snprintf(buf, sizeof buf, "%c%d", s[0], static_cast<int>(a + 1));
    else
        std::snprintf(buf, sizeof buf, "%c%c%d", s[0], s[1], static_cast<int>(a + 1));
}
