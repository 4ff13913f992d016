// The vibration arrays of a molecule: made anew when the atom count changes,
// kept otherwise; the packed cubic tensor; the coordinate masses of real atoms.
#include <gtest/gtest.h>

#include "molecule/molecule.h"
#include "molecule/vibdata.h"

TEST(VibData, ArraysFollowTheAtomCount)
{
    Molecule mol;
    MolInit(mol);
    mol.atoms.realAtomCount = 3;
    EXPECT_FALSE(mol.vib.F2C.present());
    EXPECT_EQ(VibMake(mol.vib.F2C, MolVibDim(mol)), 1);
    EXPECT_EQ(mol.vib.F2C.v.size(), 81u);
    mol.vib.F2C(8, 8) = 2.5;
    // The same dimension keeps the values.
    EXPECT_EQ(VibMake(mol.vib.F2C, 9), 0);
    EXPECT_EQ(mol.vib.F2C(8, 8), 2.5);
    EXPECT_EQ(VibReady(mol.vib.F2C, mol), 1);
    // Another atom count: the array is no longer ready and is made anew, with room
    // for the new last element.
    mol.atoms.realAtomCount = 4;
    EXPECT_EQ(VibReady(mol.vib.F2C, mol), 0);
    EXPECT_EQ(VibMake(mol.vib.F2C, MolVibDim(mol)), 1);
    EXPECT_EQ(mol.vib.F2C.v.size(), 144u);
    EXPECT_EQ(mol.vib.F2C(8, 8), 0.0);
    mol.vib.F2C(11, 11) = 1.0;
    EXPECT_EQ(VibMake(mol.vib.F3C, 12), 1);
    EXPECT_EQ(mol.vib.F3C.v.size(), 364u);  // 12 * 13 * 14 / 6
    EXPECT_EQ(VibMake(mol.vib.LmcS, 12), 1);
    EXPECT_EQ(mol.vib.LmcS.v.size(), 12u);
    MolFree(&mol);
    EXPECT_FALSE(mol.vib.F2C.present());
    MolFree(&mol);  // safe twice
}

TEST(VibData, CubeElementsInAnyOrder)
{
    VibCube c;
    VibMake(c, 4);
    c.at(3, 1, 0) = 7.0;
    for (auto [a, b, d] : {std::array<std::int64_t, 3>{3, 1, 0}, {0, 3, 1}, {1, 0, 3}, {0, 1, 3}})
        EXPECT_EQ(c.get(a, b, d), 7.0);
    std::int64_t i = 1, j = 3, k = 2;
    VibSort3(i, j, k);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(j, 2);
    EXPECT_EQ(k, 1);
}

TEST(VibData, CoordinateMassesSkipDummyAtoms)
{
    Molecule mol;
    MolInit(mol);
    mol.atoms.realAtomCount = 2;
    mol.atoms.atomCount = 3;
    mol.atoms.atomicNumbers = {8, -1, 1};
    mol.atoms.masses = {16.0, 0.0, 1.0};
    std::vector<double> m;
    ASSERT_TRUE(MolCoordMasses(mol, m));
    EXPECT_EQ(m, (std::vector<double>{16.0, 16.0, 16.0, 1.0, 1.0, 1.0}));
    // Atom arrays that do not hold the real atoms give no masses.
    mol.atoms.realAtomCount = 3;
    EXPECT_FALSE(MolCoordMasses(mol, m));
    mol.atoms.realAtomCount = 1;
    EXPECT_FALSE(MolCoordMasses(mol, m));
}
