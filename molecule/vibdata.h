// The vibration data of a molecule: the Cartesian force fields F2C and F3C, the
// normal modes (VmodFreq, Lmc, LmcS) and the cubic force field in normal
// coordinates F3N, with the accessors that readers, conversions and reports share.
//
// Every array is counted from 0 over the 3N Cartesian coordinates of the real
// atoms (index 3a + c: a the real-atom index with dummy atoms skipped, c = 0, 1, 2
// for x, y, z) or over the 3N modes. Each keeps its own dimension: it is absent
// while the dimension is 0, and it is made anew, zero-filled, whenever a reader
// asks for another dimension (the atom count changed), so no index ever runs past
// the storage that holds it.
//
// Units: F2C Hartree/Bohr^2, F3C Hartree/Bohr^3, F3N Hartree/(amu^(3/2) Bohr^3),
// VmodFreq cm^-1 (imaginary ones negative), Lmc mass-weighted (amu^(1/2) Bohr).
#pragma once
#include <cstdint>
#include <vector>

#include "numerics/symcube.h"

struct Molecule;

// A square matrix of dim x dim doubles, row-major.
struct VibMatrix {
    std::int64_t dim = 0;
    std::vector<double> v;

    bool present() const { return dim > 0; }
    double& operator()(std::int64_t r, std::int64_t c) { return v[static_cast<std::size_t>(r * dim + c)]; }
    double operator()(std::int64_t r, std::int64_t c) const
    {
        return v[static_cast<std::size_t>(r * dim + c)];
    }
};

// A vector of dim doubles.
struct VibVector {
    std::int64_t dim = 0;
    std::vector<double> v;

    bool present() const { return dim > 0; }
    double& operator[](std::int64_t i) { return v[static_cast<std::size_t>(i)]; }
    double operator[](std::int64_t i) const { return v[static_cast<std::size_t>(i)]; }
};

// A fully symmetric tensor of rank three over dim indices, kept as its lower
// tetrahedron (the layout of numerics/symcube.h): the element (i, j, k) with
// i >= j >= k stands for all six orderings.
struct VibCube {
    std::int64_t dim = 0;
    std::vector<double> v;

    bool present() const { return dim > 0; }
    // Position of (i, j, k), i >= j >= k.
    static std::int64_t Index(std::int64_t i, std::int64_t j, std::int64_t k)
    {
        return symcube_index(i, j, k);
    }
    // Independent elements of a tensor over n indices: n(n+1)(n+2)/6.
    static std::int64_t Count(std::int64_t n) { return symcube_count(n); }
    // The element (i, j, k), i >= j >= k.
    double& at(std::int64_t i, std::int64_t j, std::int64_t k)
    {
        return v[static_cast<std::size_t>(Index(i, j, k))];
    }
    double at(std::int64_t i, std::int64_t j, std::int64_t k) const
    {
        return v[static_cast<std::size_t>(Index(i, j, k))];
    }
    // The element of three indices in any order.
    double get(std::int64_t a, std::int64_t b, std::int64_t c) const;
};

// Sorts three indices into a >= b >= c.
void VibSort3(std::int64_t& a, std::int64_t& b, std::int64_t& c);

// Force fields, normal modes and cubic constants of one molecule.
struct MolVibData {
    VibMatrix F2C;       // quadratic Cartesian force field, symmetric
    VibCube F3C;         // cubic Cartesian force field
    VibVector VmodFreq;  // harmonic frequencies; entry j belongs to column j of Lmc
    VibMatrix Lmc;       // Lmc(p, j): component p of mode j (column = mode); "VmodMC"
    VibVector LmcS;      // scale factor of each mode, 1.0 unless READSCALEMC set one
    VibCube F3N;         // cubic force field in normal coordinates
};

// Largest count of real atoms whose vibration arrays are sized at all; beyond it
// the sizes leave the range of the index type, which is an exhausted memory.
inline constexpr std::int64_t VibAtomMax = 1000000;

// 3N for the molecule's real atoms.
std::int64_t MolVibDim(const Molecule& mol);

// Make the storage for dim coordinates when it is absent or of another dimension
// (zero-filled; the result is 1), else keep it and its values (the result is 0).
// A size that cannot be held ends the run with "Memory allocation error.".
int VibMake(VibMatrix& m, std::int64_t dim);
int VibMake(VibVector& v, std::int64_t dim);
int VibMake(VibCube& c, std::int64_t dim);
// Sets every element to value.
void VibFill(VibMatrix& m, double value);
void VibFill(VibVector& v, double value);
void VibFill(VibCube& c, double value);

// 1 when the array is present with the molecule's dimension 3N, else 0.
int VibReady(const VibMatrix& m, const Molecule& mol);
int VibReady(const VibVector& v, const Molecule& mol);
int VibReady(const VibCube& c, const Molecule& mol);

// The masses (amu) of the real atoms in atom order, three equal entries per atom,
// one for each coordinate; false when the atom arrays do not hold 3N of them.
bool MolCoordMasses(const Molecule& mol, std::vector<double>& masses);
