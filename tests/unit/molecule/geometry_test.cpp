// Geometry primitives against hand-computed arrangements.
#include <gtest/gtest.h>

#include <cmath>

#include "../inputfile.h"
#include "molecule/geometry.h"

namespace {
// Four atoms held as separate x, y and z arrays, the layout the Geom functions take with atom
// indices.
struct Coords {
    double x[4], y[4], z[4];
};
constexpr double Deg = M_PI / 180.0;
} // namespace

TEST(Geometry, DistanceAndAngles)
{
    // The atoms are at (1,0,0), the origin, (0,1,0) and (-2,0,0). Atoms 0 and 2 are then sqrt(1+1)
    // apart, and atoms 0 and 2 meet at a right angle at atom 1.
    const Coords c{{1, 0, 0, -2}, {0, 0, 1, 0}, {0, 0, 0, 0}};
    EXPECT_DOUBLE_EQ(GeomDist(0, 2, c.x, c.y, c.z), std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(GeomAngle(0, 1, 2, c.x, c.y, c.z), 90 * Deg);
    // Collinear: the ends on both sides of the vertex give pi, on one side 0.
    EXPECT_DOUBLE_EQ(GeomAngle(0, 1, 3, c.x, c.y, c.z), M_PI);
    // The vertex is atom 0 at (1,0,0). Atoms 1 and 3 both lie in the -x direction from it.
    EXPECT_EQ(GeomAngle(1, 0, 3, c.x, c.y, c.z), 0.0);
}

TEST(Geometry, AngleCosineJustBeyondOneIsRounding)
{
    // Three atoms on a line whose cosine computes slightly above 1.
    const Coords c{{0.1, 0.0, 0.3, 0}, {0.1, 0.0, 0.3, 0}, {0.1, 0.0, 0.3, 0}};
    // Atoms 0 and 2 lie at (0.1,0.1,0.1) and (0.3,0.3,0.3), in the same direction from the origin.
    // The exact 0.0 expected here would fail for the NaN that acos returns on a cosine above 1.
    EXPECT_EQ(GeomAngle(0, 1, 2, c.x, c.y, c.z), 0.0);
}

TEST(Geometry, TorsionSignConvention)
{
    // The angles cover both signs, one near -180 and zero.
    for (double phi : {60.0, -60.0, 150.0, -179.0, 0.0}) {
        // The central bond runs along z from the origin to (0,0,1). Atom 0 lies on +x and atom 3
        // at angle phi in the xy plane, so the torsion is phi itself.
        const Coords c{{1, 0, 0, std::cos(phi * Deg)},
                       {0, 0, 0, std::sin(phi * Deg)},
                       {0, 0, 1, 1}};
        EXPECT_NEAR(GeomTorsion(0, 1, 2, 3, c.x, c.y, c.z), phi * Deg, 1e-14) << phi;
        // Read backwards the same; mirrored through the xz plane the opposite.
        EXPECT_NEAR(GeomTorsion(3, 2, 1, 0, c.x, c.y, c.z), phi * Deg, 1e-14) << phi;
        // Negating every y coordinate mirrors the molecule through the xz plane.
        const Coords m{{c.x[0], c.x[1], c.x[2], c.x[3]},
                       {-c.y[0], -c.y[1], -c.y[2], -c.y[3]},
                       {c.z[0], c.z[1], c.z[2], c.z[3]}};
        EXPECT_NEAR(GeomTorsion(0, 1, 2, 3, m.x, m.y, m.z), -phi * Deg, 1e-14) << phi;
    }
    // The first three atoms lie on the x axis, so no plane is defined through them; the result
    // must be exactly 0.0.
    const Coords lin{{0, 1, 2, 3}, {0, 0, 0, 1}, {0, 0, 0, 0}};
    EXPECT_EQ(GeomTorsion(0, 1, 2, 3, lin.x, lin.y, lin.z), 0.0);
}

TEST(Geometry, OutOfPlane)
{
    // Atom 0 is at (1,0,1), 45 degrees above the xy plane that holds the origin atom 1 and atoms 2
    // and 3. Swapping atoms 2 and 3 reverses the plane's orientation and flips the sign.
    const Coords c{{1, 0, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}};
    EXPECT_NEAR(GeomOop(0, 1, 2, 3, c.x, c.y, c.z), 45 * Deg, 1e-15);
    EXPECT_NEAR(GeomOop(0, 1, 3, 2, c.x, c.y, c.z), -45 * Deg, 1e-15);
    const Coords flat{{1, 0, 1, 0}, {1, 0, 0, 1}, {0, 0, 0, 0}};
    EXPECT_NEAR(GeomOop(0, 1, 2, 3, flat.x, flat.y, flat.z), 0.0, 1e-15);
    // Atoms 1, 2 and 3 are collinear on the x axis, so they span no plane.
    const Coords line{{1, 0, 1, 2}, {1, 0, 0, 0}, {0, 0, 0, 0}};
    EXPECT_EQ(GeomOop(0, 1, 2, 3, line.x, line.y, line.z), 0.0);
}

TEST(Geometry, Centroid)
{
    // Only the listed atoms 0 to 2 count, so atom 3 at (10,10,10) is left out. For example, x =
    // (1+2+3)/3 = 2 and z = (-1-1+5)/3 = 1.
    const Coords c{{1, 2, 3, 10}, {0, 3, 0, 10}, {-1, -1, 5, 10}};
    const int atoms[3] = {0, 1, 2};
    double cx, cy, cz;
    GeomCentroid(c.x, c.y, c.z, 3, atoms, cx, cy, cz);
    EXPECT_DOUBLE_EQ(cx, 2.0);
    EXPECT_DOUBLE_EQ(cy, 1.0);
    EXPECT_DOUBLE_EQ(cz, 1.0);
}

TEST(GeometryDeath, CoincidingAtomsHaveNoAngle)
{
    // Atoms 0 and 1 both sit at (1,0,0). The message numbers atoms from 1, in the order they were
    // passed.
    const Coords c{{1, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};
    EXPECT_EXIT(GeomAngle(0, 1, 2, c.x, c.y, c.z), testing::ExitedWithCode(1),
                Literal("Cannot calculate angle (1,2,3): atoms 1 and 2 coincide."));
    EXPECT_EXIT(GeomAngle(2, 0, 1, c.x, c.y, c.z), testing::ExitedWithCode(1),
                Literal("Cannot calculate angle (3,1,2): atoms 2 and 1 coincide."));
}
