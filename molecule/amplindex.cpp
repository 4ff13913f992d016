// The atom-pair index of GED terms and the look-ups through it.
#include "molecule/amplindex.h"

#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "molecule/atoms.h"
#include "molecule/gedterms.h"
#include "molecule/molecule.h"

namespace {
// True only for an index below both atomCount and the size of atomicNumbers, so a term naming an
// atom past either bound is skipped instead of indexing outside the rows.
bool AtomInArrays(const Molecule& m, std::int64_t a)
{
    return a >= 0 && a < m.atoms.atomCount &&
           static_cast<std::size_t>(a) < m.atoms.atomicNumbers.size();
}

// The atom's symbol characters for a message; "??" when the arrays do not hold it.
void SymbolOf(const Molecule& m, std::int64_t a, char& c1, char& c2)
{
    c1 = c2 = '?';
    if (a >= 0 && static_cast<std::size_t>(a) < m.atoms.atomSymbols.size()) {
        c1 = m.atoms.atomSymbols[static_cast<std::size_t>(a)][0];
        c2 = m.atoms.atomSymbols[static_cast<std::size_t>(a)][1];
    }
}
} // namespace

void MolBuildAmplIndex(Molecule* mol)
{
    if (!mol) return;
    if (Cfg.debug > 0) LogPrint("Build amplitudes fast access matrix.\n");
    Molecule& m = *mol;
    std::vector<std::vector<std::int64_t>>& index = m.terms.amplIndex;
    // The old index is emptied first, so a run that ends on the checks below leaves no rows sized
    // for an earlier atom count.
    index = {};
    // A negative atom count gives an empty index, which MolPairTerm then bypasses in favour of
    // MolFindTerm.
    const std::int64_t n = m.atoms.atomCount > 0 ? m.atoms.atomCount : 0;
    // MolIsDummyAtom and the check loop read atomicNumbers for every atom up to n, so the arrays
    // must cover n.
    if (static_cast<std::size_t>(n) > m.atoms.atomicNumbers.size())
        Fatal(Msg("MolBuildAmplIndex> Atom arrays of '%s' are incomplete.", m.name.c_str()));
    FatalOnAllocFail([&] {
        index.assign(static_cast<std::size_t>(n),
                     std::vector<std::int64_t>(static_cast<std::size_t>(n), -1));
    });

    // One pass over the array in order: a later term of the same pair replaces an
    // earlier one, as a search that keeps its last match would.
    const std::vector<GedTerm>& terms = m.terms.terms;
    for (std::size_t t = 0; t < terms.size(); t++) {
        const std::int64_t a = terms[t].atomI, b = terms[t].atomJ;
        // Self-pairs, atoms outside the arrays and dummy atoms leave their cells at -1.
        if (a == b || !AtomInArrays(m, a) || !AtomInArrays(m, b)) continue;
        if (MolIsDummyAtom(&m, a) || MolIsDummyAtom(&m, b)) continue;
        index[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] =
            static_cast<std::int64_t>(t);
        index[static_cast<std::size_t>(b)][static_cast<std::size_t>(a)] =
            static_cast<std::int64_t>(t);
    }
    // Every ordered pair of distinct real atoms must now hold a term; with atoms 0, 1, 2 and atom
    // 1 a dummy, only the cells (0,2) and (2,0) are checked. The message numbers atoms from 1.
    for (std::int64_t j = 0; j < n; j++) {
        if (MolIsDummyAtom(&m, j)) continue;
        for (std::int64_t k = 0; k < n; k++) {
            if (k == j || MolIsDummyAtom(&m, k)) continue;
            if (index[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] >= 0) continue;
            char j1, j2, k1, k2;
            SymbolOf(m, j, j1, j2);
            SymbolOf(m, k, k1, k2);
            Fatal(Msg("Amplitude for term %c%c%ld-%c%c%ld not found. (%s)", j1, j2,
                      static_cast<long>(j + 1), k1, k2, static_cast<long>(k + 1), m.name.c_str()));
        }
    }
}

void MolAmplIndexRefresh(Molecule* mol)
{
    // Without both bits nothing is rebuilt; an index of the wrong size is then passed over by
    // MolPairTerm.
    if (mol && (mol->atoms.geomFlags & GeomAtomsMade) && (mol->terms.termFlags & TermsMade))
        MolBuildAmplIndex(mol);
}

GedTerm* MolPairTerm(Molecule* mol, std::int64_t i, std::int64_t j)
{
    if (!mol) return nullptr;
    std::vector<std::vector<std::int64_t>>& index = mol->terms.amplIndex;
    std::vector<GedTerm>& terms = mol->terms.terms;
    // The index answers only while it was built for the atoms there are now.
    if (!index.empty() && static_cast<std::int64_t>(index.size()) == mol->atoms.atomCount) {
        // With a matching index, atoms out of range return null at once, without a search.
        if (i < 0 || j < 0 || i >= mol->atoms.atomCount || j >= mol->atoms.atomCount)
            return nullptr;
        const std::int64_t pos = index[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
        if (pos >= 0 && static_cast<std::size_t>(pos) < terms.size()) {
            GedTerm& t = terms[static_cast<std::size_t>(pos)];
            // A stored position is used only while its term still names i and j in either order;
            // any other term there falls through to MolFindTerm.
            if ((t.atomI == i && t.atomJ == j) || (t.atomI == j && t.atomJ == i)) return &t;
        }
    }
    return MolFindTerm(mol, i, j);
}

double MolTermAmpl(Molecule* mol, std::int64_t i, std::int64_t j)
{
    if (!mol) return 0.0;
    // Unlike the other look-ups, which return 0, this one ends the run when amplitudes are not
    // ready.
    if (!(mol->terms.termFlags & TermsAmplReady))
        Fatal(Msg("Amplitudes for %s not found!", mol->name.c_str()));
    const GedTerm* t = MolPairTerm(mol, i, j);
    if (!t)
        Fatal(Msg("MolTermAmpl> No GED term for atoms %ld and %ld of '%s'.",
                  static_cast<long>(i + 1), static_cast<long>(j + 1), mol->name.c_str()));
    // For example an amplitude of 0.05 with factor 1.2 gives 0.06.
    return t->ampl * t->amplFactor;
}

double MolTermCorr(Molecule* mol, std::int64_t i, std::int64_t j)
{
    if (!mol || !(mol->terms.termFlags & TermsAmplReady)) return 0.0;
    // Only the correction look-up tests for dummy atoms before searching.
    if (MolIsDummyAtom(mol, i) || MolIsDummyAtom(mol, j)) return 0.0;
    const GedTerm* t = MolPairTerm(mol, i, j);
    return t ? t->corr : 0.0;
}

std::int64_t MolTermAmplGroup(Molecule* mol, std::int64_t i, std::int64_t j)
{
    if (!mol || !(mol->terms.termFlags & TermsAmplReady)) return 0;
    const GedTerm* t = MolPairTerm(mol, i, j);
    return t ? t->amplGroup : 0;
}

double MolTermKappa(Molecule* mol, std::int64_t i, std::int64_t j)
{
    if (!mol || !(mol->terms.termFlags & TermsAmplReady)) return 0.0;
    const GedTerm* t = MolPairTerm(mol, i, j);
    return t ? t->asym : 0.0;
}
