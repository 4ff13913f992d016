// Reports of GED terms: PRINT RSORTU and PRINT TERMS.
#include "report/termreport.h"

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
#include "molecule/molprm.h"
#include "numerics/divcheck.h"
#include "numerics/machar.h"
#include "refine/lsqstate.h"
#include "report/reportfile.h"

namespace {
// Size of an atom-pair label, terminating zero included.
constexpr std::size_t LabelSize = 120;

// Turns the Cfg.ImolAnhTermModel code into its printed name; codes 1 and 2 are the ones the
// ImolAnhTermModel keyword's word table gives Asym and Morse. Each name ends in a newline because
// the callers print it as the tail of the "ImolAnhTermModel=" line.
const char* AnhModelName()
{
    switch (Cfg.ImolAnhTermModel) {
    case 1: return "Asym\n";
    case 2: return "Morse\n";
    default: return "Unknown\n";
    }
}

// Writes a blank, then the given number of hyphens and a newline: Rule(out, 65) gives a
// 66-character line under the 65-column headers.
void Rule(std::FILE* out, int dashes)
{
    std::fputc(' ', out);
    for (int k = 0; k < dashes; k++) std::fputc('-', out);
    std::fputc('\n', out);
}

// The symbol characters of an atom, "??" when the arrays do not hold it.
void Symbol(const Molecule& m, std::int64_t a, char& c1, char& c2)
{
    c1 = c2 = '?';
    if (a >= 0 && static_cast<std::size_t>(a) < m.atoms.atomSymbols.size()) {
        c1 = m.atoms.atomSymbols[static_cast<std::size_t>(a)][0];
        c2 = m.atoms.atomSymbols[static_cast<std::size_t>(a)][1];
    }
}

// "C1  H2": symbols with one character when the second is a blank. After a
// one-letter first atom the sorted list puts three blanks, the stored list two.
void PairLabel(char (&buf)[LabelSize], const Molecule& m, std::int64_t i, std::int64_t j,
               bool sorted)
{
    char a1, a2, b1, b2;
    Symbol(m, i, a1, a2);
    Symbol(m, j, b1, b2);
    // Atom numbers are printed one-based.
    const long ni = static_cast<long>(i + 1), nj = static_cast<long>(j + 1);
    // A blank second character marks a one-letter symbol, which is written without the blank. For
    // example, atoms 0 (C) and 2 (Cl) give "C1   Cl3" in the sorted list and "C1  Cl3" in the
    // stored list.
    const bool twoI = a2 != ' ', twoJ = b2 != ' ';
    if (twoI && twoJ)
        std::snprintf(buf, sizeof buf, "%c%c%ld  %c%c%ld", a1, a2, ni, b1, b2, nj);
    else if (twoI)
        std::snprintf(buf, sizeof buf, "%c%c%ld  %c%ld", a1, a2, ni, b1, nj);
    else if (twoJ)
        std::snprintf(buf, sizeof buf, sorted ? "%c%ld   %c%c%ld" : "%c%ld  %c%c%ld", a1, ni, b1,
                      b2, nj);
    else
        std::snprintf(buf, sizeof buf, sorted ? "%c%ld   %c%ld" : "%c%ld  %c%ld", a1, ni, b1, nj);
}

// a * b for a printed figure; the run ends when it leaves the range of doubles.
double Scaled(double a, double b, const Molecule& m)
{
    // The product is checked before multiplying, so the report never prints an infinite figure;
    // the message shows a, the value being scaled.
    if (ProdOverflows(a, b))
        Fatal(Msg("PrintTerms> Error of a term of '%s' out of range (%e).", m.name.c_str(), a));
    return a * b;
}

// One working record of the sorted list; r_a is the sort key.
struct SortedTerm {
    // Zero-based atom indices of the pair; PairLabel prints them one-based.
    long i = 0, j = 0;
    // The amplitude times its factor, as TermScaledAmpl returns it.
    double lf = 0.0;
    // The term's asym value, printed in the a column.
    double a = 0.0;
    double corr = 0.0;
    double ra = 0.0;
    // The term's amplitude group, printed in the G column.
    long gl = 0;
};

// Error and "experimental" error of an amplitude group of the last refinement; both
// 0 when the term's group was not refined as an amplitude or factor.
void AmplErrors(const Molecule& m, const GedTerm& t, bool expErrors, double& error,
                double& expError)
{
    // Both outputs are cleared first, so every early return leaves zero errors.
    error = expError = 0.0;
    const LsqState* lsq = LastLsq.get();
    // There is nothing to look up without a last refinement, without refined groups, or for a term
    // outside any amplitude group (group 0 or less).
    if (!lsq || lsq->groupCount() <= 0 || t.amplGroup <= 0) return;
    const std::vector<MinPrm>& groups = lsq->groups;
    std::size_t d = 0;
    // Finds the first refined parameter that belongs to the term's amplitude group and is an
    // amplitude or an amplitude factor. d ends as its zero-based position, or as groups.size()
    // when none matches.
    while (d < groups.size() && !(groups[d].group == t.amplGroup &&
                                  (groups[d].type == PrmAmpl || groups[d].type == PrmAmplScale)))
        d++;
    if (d == groups.size()) return;
    const double sigma = groups[d].esd;
    error = expError = sigma;
    if (expErrors) {
        // The curvature matrices are indexed one-based, so the parameter at position d sits on
        // diagonal element d+1. The bounds of each matrix and of its row are checked before the
        // element is read.
        const long pos = static_cast<long>(d + 1);
        const RealMat* mats[4] = {&lsq->alphaGed, &lsq->alphaRot, &lsq->alphaReg, &lsq->alphaRestr};
        double total = 0.0, excluded = 0.0;
        for (int f = 0; f < 4; f++) {
            // Bit f of lsq->funcs marks functional f as in use, in the order of mats; a functional
            // not in use adds nothing.
            const unsigned bit = 1u << f;
            if (!(lsq->funcs & bit)) continue;
            const RealMat& a = *mats[f];
            if (pos < a.rlo() || pos > a.rhi() || pos < a[pos].lo() || pos > a[pos].hi()) continue;
            const double v = a[pos][pos];
            if (SumOverflows(total, v))
                Fatal("PrintTerms> Curvature of the functionals out of range.");
            total += v;
            // Cfg.MinSigmaExcludeFunc uses the same bit order. Its default 12 sets bits 2 and 3,
            // so the alphaReg and alphaRestr curvatures go into excluded.
            if (static_cast<unsigned>(Cfg.MinSigmaExcludeFunc) & bit) {
                if (SumOverflows(excluded, v))
                    Fatal("PrintTerms> Curvature of the functionals out of range.");
                excluded += v;
            }
        }
        // total must be above excluded so that 1 - share stays positive and root is not zero.
        // Example: total 4 and excluded 1 give share 0.25 and root about 0.866, so sigma 0.01
        // becomes about 0.01155.
        if (total > 0.0 && total > excluded) {
            // sqrt(sigma^2 / (1 - excluded/total)), without squaring sigma.
            const double share = QuotOverflows(excluded, total) ? -MathInfo.xmax : excluded / total;
            const double root = std::sqrt(1.0 - share);
            if (QuotOverflows(std::fabs(sigma), root))
                Fatal(Msg("PrintTerms> Cannot scale the error of group %ld (%e).",
                          static_cast<long>(t.amplGroup), sigma));
            expError = std::fabs(sigma) / root;
        }
    }
    // For an amplitude-factor group, both errors are multiplied by the term's ampl after the
    // ExpError division.
    if (groups[d].type == PrmAmplScale) {
        error = Scaled(error, t.ampl, m);
        expError = Scaled(expError, t.ampl, m);
    }
}
} // namespace

// k must index mol.terms.terms; it is not checked here. Example: ampl 0.05 and factor 1.2 give
// 0.06. The message numbers the term k+1.
double TermScaledAmpl(const Molecule& mol, std::size_t k, const char* routine)
{
    const GedTerm& t = mol.terms.terms[k];
    if (ProdOverflows(t.ampl, t.amplFactor))
        Fatal(Msg("%s> Amplitude of term %lu of '%s' out of range (%e * %e).", routine,
                  static_cast<unsigned long>(k + 1), mol.name.c_str(), t.ampl, t.amplFactor));
    return t.ampl * t.amplFactor;
}

void PrintTermsSorted(Molecule* mol)
{
    // Nothing is written without a molecule, its atoms, its terms, or at least two real atoms.
    if (!mol || !(mol->atoms.geomFlags & GeomAtomsMade) || !(mol->terms.termFlags & TermsMade) ||
        mol->atoms.realAtomCount < 2)
        return;
    const Molecule& m = *mol;
    const std::int64_t r = m.atoms.realAtomCount;
    // At most r(r-1)/2 terms are listed, the number of distinct pairs of r real atoms: with r = 4,
    // only the first 6 stored terms appear even if more are stored.
    const std::size_t n = std::min(m.terms.terms.size(), static_cast<std::size_t>(r * (r - 1) / 2));
    std::vector<SortedTerm> recs;
    // The allocation runs inside FatalOnAllocFail, so the report has no out-of-memory path of its
    // own.
    FatalOnAllocFail([&] { recs.resize(n); });
    for (std::size_t k = 0; k < n; k++) {
        const GedTerm& t = m.terms.terms[k];
        recs[k] = {static_cast<long>(t.atomI),
                   static_cast<long>(t.atomJ),
                   TermScaledAmpl(m, k, "PrintTerms"),
                   t.asym,
                   t.corr,
                   t.ra,
                   static_cast<long>(t.amplGroup)};
    }
    // stable_sort keeps the stored order of terms that TermSortCmp finds equal, so ties always
    // print in the same order.
    std::stable_sort(recs.begin(), recs.end(), [](const SortedTerm& a, const SortedTerm& b) {
        return TermSortCmp(a.ra, b.ra) < 0;
    });

    std::FILE* out = ReportFile();
    std::fprintf(out, " \n");
    std::fprintf(out, " %s> Sorted list of GED terms.\n", m.name.c_str());
    // No newline is written here: AnhModelName's result ends the line.
    std::fprintf(out, " ImolAnhTermModel=%s", AnhModelName());
    Rule(out, 65);
    std::fprintf(out, " A1  A2          r_a          l         corr         a           G\n");
    Rule(out, 65);
    char label[LabelSize];
    for (const SortedTerm& s : recs) {
        PairLabel(label, m, s.i, s.j, true);
        std::fprintf(out, " %-12s %.6f   % .6f   % .6f  % .4e  %5ld\n", label, s.ra, s.lf, s.corr,
                     s.a, s.gl);
    }
    Rule(out, 65);
    std::fprintf(out, " \n");
    std::fflush(out);
}

void PrintTermsList(Molecule* mol)
{
    if (!mol || !(mol->terms.termFlags & TermsMade) || !(mol->atoms.geomFlags & GeomAtomsMade))
        return;
    const Molecule& m = *mol;
    const LsqState* lsq = LastLsq.get();
    // The error columns are filled only after a refinement that refined at least one group;
    // otherwise both columns print 0.
    const bool errors = lsq && lsq->groupCount() > 0;
    bool expErrors = errors;
    if (errors) {
        // ExpError needs each of the four functionals' funcs bits to agree with whether its
        // curvature matrix holds data. One mismatch turns ExpError off, and AmplErrors then leaves
        // it equal to Error.
        const RealMat* mats[4] = {&lsq->alphaGed, &lsq->alphaRot, &lsq->alphaReg, &lsq->alphaRestr};
        for (int f = 0; f < 4; f++)
            if (((lsq->funcs >> f) & 1u) != (mats[f]->empty() ? 0u : 1u)) expErrors = false;
    }

    std::FILE* out = ReportFile();
    std::fprintf(out, " \n");
    std::fprintf(out, " %s> List of GED terms.\n", m.name.c_str());
    std::fprintf(out, " ImolAnhTermModel=%s", AnhModelName());
    std::fprintf(out, " Errors are %f times standard deviations.\n", Cfg.PrintEsdFactor);
    if (expErrors) {
        std::fprintf(out, " ExpErrors are calculated by excluding functionals:");
        static constexpr const char* Names[4] = {" GEDSMS", " ROTCONST", " REGPRM", " RESTRGEOM"};
        for (int f = 0; f < 4; f++)
            if ((lsq->funcs >> f) & (static_cast<unsigned>(Cfg.MinSigmaExcludeFunc) >> f) & 1u)
                std::fputs(Names[f], out);
        std::fputc('\n', out);
    }
    Rule(out, 91);
    std::fprintf(
        out,
        " At1  At2          r_a         l       Error   ExpError    corr         a          Gr     Gl\n");
    Rule(out, 91);
    char label[LabelSize];
    // Unlike the sorted list, every stored term is printed, with no cap by pair count.
    for (std::size_t k = 0; k < m.terms.terms.size(); k++) {
        const GedTerm& t = m.terms.terms[k];
        double error = 0.0, expError = 0.0;
        if (errors) AmplErrors(m, t, expErrors, error, expError);
        PairLabel(label, m, t.atomI, t.atomJ, false);
        // Both errors are multiplied by Cfg.PrintEsdFactor through Scaled, which ends the run if
        // the product overflows.
        std::fprintf(out, " %-14s %9.6f  % 9.6f  %.1e  %.1e  % 9.6f  % .4e %6ld %6ld\n", label,
                     t.ra, TermScaledAmpl(m, k, "PrintTerms"), Scaled(error, Cfg.PrintEsdFactor, m),
                     Scaled(expError, Cfg.PrintEsdFactor, m), t.corr, t.asym,
                     static_cast<long>(t.raGroup), static_cast<long>(t.amplGroup));
    }
    Rule(out, 91);
    std::fprintf(out, " \n");
    std::fflush(out);
}
