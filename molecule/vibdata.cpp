// The vibration data of a molecule: sizing, filling and readiness of its arrays.
#include "molecule/vibdata.h"

#include <algorithm>
#include <utility>

#include "core/fatal.h"
#include "molecule/molecule.h"

namespace {
// Element count of an array over dim coordinates, or -1 when dim is beyond the
// sizes the arrays are made for.
std::int64_t Elements(std::int64_t dim, int rank)
{
    // Both limits give -1, which Make turns into a fatal allocation error; within 3 * VibAtomMax
    // the sizes stay in range. For dim 6, rank 2 gives 36 and rank 3 gives 6·7·8/6 = 56.
    if (dim < 0 || dim > 3 * VibAtomMax) return -1;
    switch (rank) {
    case 1: return dim;
    case 2: return dim * dim;
    default: return VibCube::Count(dim);
    }
}

template <class A>
int Make(A& a, std::int64_t dim, int rank)
{
    // A matching positive dimension keeps storage and values (result 0). Dimension 0 always
    // remakes an empty vector and returns 1.
    if (a.dim == dim && dim > 0) return 0;
    const std::int64_t n = Elements(dim, rank);
    if (n < 0) Fatal("Memory allocation error.");
    // The zero-filled vector is built in full before it replaces a.v.
    FatalOnAllocFail([&] {
        std::vector<double> fresh(static_cast<std::size_t>(n), 0.0);
        a.v = std::move(fresh);
    });
    // dim changes only after the new storage is in place, so present() never reports elements that
    // are not there.
    a.dim = dim;
    return 1;
}

template <class A>
int Ready(const A& a, const Molecule& mol)
{
    // Compared with 3N at call time, so arrays made before the atom count changed read as not
    // ready.
    return a.present() && a.dim == MolVibDim(mol) ? 1 : 0;
}
} // namespace

// Trace for (1, 3, 2): the first swap gives (3, 1, 2), the second (3, 2, 1), and the third leaves
// it.
void VibSort3(std::int64_t& a, std::int64_t& b, std::int64_t& c)
{
    if (a < b) std::swap(a, b);
    if (b < c) std::swap(b, c);
    if (a < b) std::swap(a, b);
}

// The indices come by value, so sorting them leaves the caller's untouched.
double VibCube::get(std::int64_t a, std::int64_t b, std::int64_t c) const
{
    VibSort3(a, b, c);
    return at(a, b, c);
}

std::int64_t MolVibDim(const Molecule& mol)
{
    return 3 * mol.atoms.realAtomCount;
}

int VibMake(VibMatrix& m, std::int64_t dim) { return Make(m, dim, 2); }
int VibMake(VibVector& v, std::int64_t dim) { return Make(v, dim, 1); }
int VibMake(VibCube& c, std::int64_t dim) { return Make(c, dim, 3); }

void VibFill(VibMatrix& m, double value) { std::fill(m.v.begin(), m.v.end(), value); }
void VibFill(VibVector& v, double value) { std::fill(v.v.begin(), v.v.end(), value); }
void VibFill(VibCube& c, double value) { std::fill(c.v.begin(), c.v.end(), value); }

int VibReady(const VibMatrix& m, const Molecule& mol) { return Ready(m, mol); }
int VibReady(const VibVector& v, const Molecule& mol) { return Ready(v, mol); }
int VibReady(const VibCube& c, const Molecule& mol) { return Ready(c, mol); }

bool MolCoordMasses(const Molecule& mol, std::vector<double>& masses)
{
    const MolAtoms& at = mol.atoms;
    const std::int64_t n = MolVibDim(mol);
    masses.clear();
    // A negative atomCount counts as none. Atom arrays shorter than the count fail here instead of
    // being read past their end.
    const std::size_t count = static_cast<std::size_t>(at.atomCount > 0 ? at.atomCount : 0);
    if (at.atomicNumbers.size() < count || at.masses.size() < count) return false;
    for (std::size_t a = 0; a < count; a++) {
        if (at.atomicNumbers[a] == -1) continue;
        // Stops at 3N entries when more atoms are real than the count says. The final test catches
        // fewer.
        if (static_cast<std::int64_t>(masses.size()) >= n) return false;
        masses.insert(masses.end(), 3, at.masses[a]);
    }
    return static_cast<std::int64_t>(masses.size()) == n;
}
