// Test support: molecules of known point groups, built from exact geometries and
// set directly into the atoms block, and a random rotation and translation.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "molecule/molecule.h"
#include "molecule/periodic.h"

namespace symtest {

struct AtomSpec {
    const char* symbol;  // "X" for a dummy atom
    double x, y, z;
};

using Geometry = std::vector<AtomSpec>;

// Fills the atoms block of a fresh record: symbols, Z, isotope masses, coordinates.
inline void SetAtoms(Molecule& m, const char* name, const Geometry& atoms)
{
    MolInit(m);
    m.name = name;
    MolAtoms& a = m.atoms;
    a.atomCount = static_cast<std::int64_t>(atoms.size());
    for (const AtomSpec& s : atoms) {
        char c1 = s.symbol[0], c2 = s.symbol[1] ? s.symbol[1] : ' ';
        int z = c1 == 'X' && c2 == ' ' ? -1 : ElementZ(c1, c2);
        a.atomSymbols.push_back({c1, c2});
        a.atomicNumbers.push_back(z);
        a.masses.push_back(z > 0 ? IsotopeMass(z) : 0.0);
        a.x.push_back(s.x);
        a.y.push_back(s.y);
        a.z.push_back(s.z);
        if (z != -1) a.realAtomCount++;
    }
    a.geomFlags = 3;
}

inline double Rad(double deg)
{
    return deg * std::numbers::pi / 180.0;
}

// Points on a circle of radius r at height z, at angles start + k * step (degrees).
inline void Ring(Geometry& g, const char* symbol, int count, double r, double z, double start,
                 double step)
{
    for (int k = 0; k < count; k++) {
        double t = Rad(start + k * step);
        g.push_back({symbol, r * std::cos(t), r * std::sin(t), z});
    }
}

inline Geometry Water()
{
    return {{"O", 0.0, 0.0, 0.0}, {"H", 0.7572, 0.5865, 0.0}, {"H", -0.7572, 0.5865, 0.0}};
}

inline Geometry Ammonia()
{
    Geometry g{{"N", 0.0, 0.0, 0.1}};
    Ring(g, "H", 3, 0.94, -0.27, 90.0, 120.0);
    return g;
}

// X at the centre, Y at the corners (a, a, a), (a, -a, -a), (-a, a, -a), (-a, -a, a).
inline Geometry Tetrahedral(const char* x, const char* y, double a)
{
    return {{x, 0.0, 0.0, 0.0}, {y, a, a, a}, {y, a, -a, -a}, {y, -a, a, -a}, {y, -a, -a, a}};
}

inline Geometry Sf6()
{
    const double r = 1.564;
    return {{"S", 0, 0, 0},  {"F", r, 0, 0},  {"F", -r, 0, 0}, {"F", 0, r, 0},
            {"F", 0, -r, 0}, {"F", 0, 0, r}, {"F", 0, 0, -r}};
}

inline Geometry Benzene()
{
    Geometry g;
    Ring(g, "C", 6, 1.397, 0.0, 0.0, 60.0);
    Ring(g, "H", 6, 2.481, 0.0, 0.0, 60.0);
    return g;
}

inline Geometry Ethane(bool staggered)
{
    Geometry g{{"C", 0.0, 0.0, 0.765}, {"C", 0.0, 0.0, -0.765}};
    Ring(g, "H", 3, 1.02, 1.16, 0.0, 120.0);
    Ring(g, "H", 3, 1.02, -1.16, staggered ? 60.0 : 0.0, 120.0);
    return g;
}

inline Geometry Allene()
{
    return {{"C", 0, 0, 0},       {"C", 0, 0, 1.31},     {"C", 0, 0, -1.31},
            {"H", 0.93, 0, 1.87}, {"H", -0.93, 0, 1.87}, {"H", 0, 0.93, -1.87},
            {"H", 0, -0.93, -1.87}};
}

inline Geometry Ethylene()
{
    return {{"C", 0.667, 0, 0},     {"C", -0.667, 0, 0},    {"H", 1.23, 0.92, 0},
            {"H", 1.23, -0.92, 0},  {"H", -1.23, 0.92, 0},  {"H", -1.23, -0.92, 0}};
}

inline Geometry Bf3()
{
    Geometry g{{"B", 0.0, 0.0, 0.0}};
    Ring(g, "F", 3, 1.313, 0.0, 0.0, 120.0);
    return g;
}

inline Geometry Hocl()
{
    return {{"H", 0.97, 0.0, 0.0},
            {"O", 0.0, 0.0, 0.0},
            {"Cl", 1.69 * std::cos(Rad(102.5)), 1.69 * std::sin(Rad(102.5)), 0.0}};
}

// The two-fold axis is z: (x, y, z) -> (-x, -y, z).
inline Geometry H2o2()
{
    return {{"O", 0.7375, 0, 0}, {"O", -0.7375, 0, 0}, {"H", 1.0, 0.7, 0.5}, {"H", -1.0, -0.7, 0.5}};
}

inline Geometry Co2()
{
    return {{"O", -1.16, 0, 0}, {"C", 0, 0, 0}, {"O", 1.16, 0, 0}};
}

inline Geometry Hcn()
{
    return {{"H", -1.064, 0, 0}, {"C", 0, 0, 0}, {"N", 1.156, 0, 0}};
}

inline Geometry Chfclbr()
{
    const double a = 1.0 / std::sqrt(3.0);
    return {{"C", 0, 0, 0},
            {"H", 1.09 * a, 1.09 * a, 1.09 * a},
            {"F", 1.35 * a, -1.35 * a, -1.35 * a},
            {"Cl", -1.77 * a, 1.77 * a, -1.77 * a},
            {"Br", -1.93 * a, -1.93 * a, 1.93 * a}};
}

// CH2Cl2: C2 axis z, the H atoms in the xz plane, the Cl atoms in the yz plane.
inline Geometry Ch2cl2()
{
    return {{"C", 0, 0, 0},       {"H", 0.89, 0, 0.63},   {"H", -0.89, 0, 0.63},
            {"Cl", 0, 1.47, -0.9}, {"Cl", 0, -1.47, -0.9}};
}

// Buckminsterfullerene: the even permutations of (0, +-1, +-3p), (+-1, +-(2 + p),
// +-2p) and (+-p, +-2, +-(2p + 1)), p the golden ratio, edge 2, scaled to an edge
// of 1.4 Angstrom.
inline Geometry C60()
{
    const double p = (1.0 + std::sqrt(5.0)) / 2.0;
    const double scale = 0.7;
    const double bases[3][3] = {{0.0, 1.0, 3.0 * p}, {1.0, 2.0 + p, 2.0 * p}, {p, 2.0, 2.0 * p + 1.0}};
    Geometry g;
    for (const auto& b : bases) {
        for (int shift = 0; shift < 3; shift++) {  // cyclic permutations are the even ones
            for (int signs = 0; signs < 8; signs++) {
                double v[3];
                bool skip = false;
                for (int k = 0; k < 3; k++) {
                    double c = b[k];
                    if (signs & (1 << k)) {
                        if (c == 0.0) skip = true;  // -0 repeats +0
                        c = -c;
                    }
                    v[(k + shift) % 3] = c;
                }
                if (!skip) g.push_back({"C", scale * v[0], scale * v[1], scale * v[2]});
            }
        }
    }
    return g;
}

// A regular planar ring of nine carbon atoms: its nine-fold axis is in no group of
// the table.
inline Geometry Ring9()
{
    Geometry g;
    Ring(g, "C", 9, 2.0, 0.0, 0.0, 40.0);
    return g;
}

// A 4 x 4 x 4 block of a simple cubic lattice of carbon, 1.5 Angstrom apart: 64 atoms
// of symmetry Oh.
inline Geometry Cube64()
{
    Geometry g;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            for (int k = 0; k < 4; k++) g.push_back({"C", 1.5 * (i - 1.5), 1.5 * (j - 1.5), 1.5 * (k - 1.5)});
    return g;
}

// A regular planar ring of 120 carbon atoms 1.4 Angstrom apart: its 120-fold axis is
// in no group of the table.
inline Geometry Ring120()
{
    Geometry g;
    Ring(g, "C", 120, 1.4 / (2.0 * std::sin(std::numbers::pi / 120.0)), 0.0, 0.0, 3.0);
    return g;
}

// A fixed random rotation (from a unit quaternion) and translation of a geometry.
inline Geometry Moved(const Geometry& in, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    auto uniform = [&]() { return static_cast<double>(gen()) / 4294967296.0; };
    double q[4], len = 0.0;
    do {
        len = 0.0;
        for (double& c : q) {
            c = 2.0 * uniform() - 1.0;
            len += c * c;
        }
    } while (len > 1.0 || len < 0.01);
    len = std::sqrt(len);
    for (double& c : q) c /= len;
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    double t[3];
    for (double& c : t) c = 10.0 * uniform() - 5.0;
    Geometry out = in;
    for (AtomSpec& a : out) {
        double p[3] = {a.x, a.y, a.z};
        a.x = r[0][0] * p[0] + r[0][1] * p[1] + r[0][2] * p[2] + t[0];
        a.y = r[1][0] * p[0] + r[1][1] * p[1] + r[1][2] * p[2] + t[1];
        a.z = r[2][0] * p[0] + r[2][1] * p[1] + r[2][2] * p[2] + t[2];
    }
    return out;
}

// A molecule of a given point group made from random atoms: the group's matrices
// (closed from generators) applied to a few random seed atoms of random elements, so
// that the molecule has that group and, for seeds in general position, no more.
using Mat3 = std::array<std::array<double, 3>, 3>;

inline Mat3 MatMul(const Mat3& a, const Mat3& b)
{
    Mat3 c{};
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++)
            for (int q = 0; q < 3; q++) c[r][k] += a[r][q] * b[q][k];
    return c;
}

// Rotation by angle t about the unit vector u (Rodrigues).
inline Mat3 Rotation(double ux, double uy, double uz, double t)
{
    const double n = std::sqrt(ux * ux + uy * uy + uz * uz);
    ux /= n;
    uy /= n;
    uz /= n;
    const double c = std::cos(t), s = std::sin(t), v = 1.0 - c;
    return Mat3{{{c + ux * ux * v, ux * uy * v - uz * s, ux * uz * v + uy * s},
                 {uy * ux * v + uz * s, c + uy * uy * v, uy * uz * v - ux * s},
                 {uz * ux * v - uy * s, uz * uy * v + ux * s, c + uz * uz * v}}};
}

inline Mat3 Diag(double a, double b, double c)
{
    return Mat3{{{a, 0, 0}, {0, b, 0}, {0, 0, c}}};
}

// All products of the generators.
inline std::vector<Mat3> GroupClosure(const std::vector<Mat3>& gens)
{
    std::vector<Mat3> group = {Diag(1, 1, 1)};
    auto known = [&](const Mat3& m) {
        for (const Mat3& g : group) {
            double d = 0.0;
            for (int r = 0; r < 3; r++)
                for (int k = 0; k < 3; k++) d += std::fabs(g[r][k] - m[r][k]);
            if (d < 1e-9) return true;
        }
        return false;
    };
    for (std::size_t i = 0; i < group.size(); i++)
        for (const Mat3& g : gens) {
            Mat3 m = MatMul(group[i], g);
            if (!known(m)) group.push_back(m);
        }
    return group;
}

// Generators of the groups by name: axes along z, the first two-fold axis along x,
// the first vertical plane xz.
inline std::vector<Mat3> GroupGenerators(const std::string& name)
{
    const double pi = std::numbers::pi, phi = (1.0 + std::sqrt(5.0)) / 2.0;
    auto cz = [&](int n) { return Rotation(0, 0, 1, 2.0 * pi / n); };
    const Mat3 sh = Diag(1, 1, -1), inv = Diag(-1, -1, -1), c2x = Diag(1, -1, -1), sv = Diag(1, -1, 1);
    const Mat3 c3d = Mat3{{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};  // about (1, 1, 1)
    auto sz = [&](int n) { return MatMul(cz(n), sh); };
    if (name == "C1") return {};
    if (name == "Cs") return {sh};
    if (name == "Ci") return {inv};
    if (name == "C2") return {cz(2)};
    if (name == "C3") return {cz(3)};
    if (name == "C2v") return {cz(2), sv};
    if (name == "C3v") return {cz(3), sv};
    if (name == "C4v") return {cz(4), sv};
    if (name == "C6v") return {cz(6), sv};
    if (name == "C2h") return {cz(2), sh};
    if (name == "C3h") return {cz(3), sh};
    if (name == "D2") return {cz(2), c2x};
    if (name == "D3") return {cz(3), c2x};
    if (name == "D2h") return {cz(2), c2x, sh};
    if (name == "D3h") return {cz(3), c2x, sh};
    if (name == "D4h") return {cz(4), c2x, sh};
    if (name == "D6h") return {cz(6), c2x, sh};
    if (name == "D2d") return {sz(4), c2x};
    if (name == "D3d") return {cz(3), c2x, inv};
    if (name == "S4") return {sz(4)};
    if (name == "S6") return {sz(6)};
    if (name == "T") return {cz(2), c3d};
    if (name == "Td") return {sz(4), c3d};
    if (name == "Th") return {cz(2), c3d, inv};
    if (name == "O") return {cz(4), c3d};
    if (name == "Oh") return {cz(4), c3d, inv};
    if (name == "I") return {c3d, Rotation(0, 1, phi, 2.0 * pi / 5.0)};
    if (name == "Ih") return {c3d, Rotation(0, 1, phi, 2.0 * pi / 5.0), inv};
    return {};
}

// seeds orbits of random atoms (C, N, O, H, Cl) under the named group, no two atoms
// closer than 0.9 Angstrom; drawn again until they fit in a box that grows with the
// atom count.
inline Geometry GroupMolecule(const std::string& name, int seeds, std::uint32_t seed)
{
    const std::vector<Mat3> group = GroupClosure(GroupGenerators(name));
    static const char* const symbols[] = {"C", "N", "O", "H", "Cl"};
    std::mt19937 gen(seed);
    auto uniform = [&]() { return static_cast<double>(gen()) / 4294967296.0; };
    const double half = 1.5 + std::cbrt(static_cast<double>(group.size() * static_cast<std::size_t>(seeds)));
    for (;;) {
        Geometry g;
        for (int k = 0; k < seeds; k++) {
            const char* sym = symbols[gen() % 5];
            const double p[3] = {half * (2.0 * uniform() - 1.0), half * (2.0 * uniform() - 1.0),
                                 half * (2.0 * uniform() - 1.0)};
            for (const Mat3& m : group) {
                double q[3];
                for (int r = 0; r < 3; r++) q[r] = m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2];
                g.push_back({sym, q[0], q[1], q[2]});
            }
        }
        bool fits = true;
        for (std::size_t i = 0; i < g.size() && fits; i++)
            for (std::size_t j = 0; j < i && fits; j++) {
                const double dx = g[i].x - g[j].x, dy = g[i].y - g[j].y, dz = g[i].z - g[j].z;
                fits = dx * dx + dy * dy + dz * dz >= 0.81;
            }
        if (fits) return g;
    }
}

} // namespace symtest
