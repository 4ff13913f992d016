// Labels of irreducible representations and the vibrational representation of
// molecules whose symmetry species the textbooks list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../inputfile.h"
#include "../molecule/sym_molecules.h"
#include "molecule/pointgroups.h"
#include "molecule/symmetry.h"
#include "vibration/irreps.h"

using namespace symtest;

TEST(IrrepLabels, ParseAndWrite)
{
    struct Case {
        const char* text;
        int flags;
    };
    const Case cases[] = {
        {"A1g", IrrepA | Irrep1 | IrrepG_}, {"E'", IrrepE | IrrepPrime},
        {"B2\"", IrrepB | Irrep2 | IrrepDPrime}, {"A1g'", 0}, {"X1", 0}, {"Ax", IrrepA},
        {"A", IrrepA}, {"Ag'", 0}, {"F3u", IrrepF | Irrep3 | IrrepU}, {"H", IrrepH},
        {"E1x", IrrepE | Irrep1}, {"", 0}, {"a1", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(SymIrrepParse(c.text), c.flags) << c.text;

    char buf[10] = "untouched";
    EXPECT_STREQ(SymIrrepLabelNew(0x200 | 0x10 | 0x08, buf, sizeof buf), "F3u");
    EXPECT_STREQ(SymIrrepLabelNew(0x1000, buf, sizeof buf), "A");
    EXPECT_STREQ(SymIrrepLabelNew(0x820 | 0x01, buf, sizeof buf), "B2\"");
    EXPECT_STREQ(SymIrrepLabelNew(0x400 | 0x02, buf, sizeof buf), "E'");
    // Several bits of one group: the highest letter and index, u before g, ' before ".
    EXPECT_STREQ(SymIrrepLabelNew(0x1800 | 0x60 | 0x0c | 0x03, buf, sizeof buf), "A1u'");
    EXPECT_STREQ(SymIrrepLabelNew(0x1044, buf, 3), "A1");
    std::strcpy(buf, "untouched");
    EXPECT_STREQ(SymIrrepLabelNew(0x1044, buf, 0), "untouched");
    // Every label of the table reads back as its own code.
    InitPointGroupTables();
    for (const PointGroup& g : PointGroupTable)
        for (int i = 0; i < g.irrepCount; i++) {
            SymIrrepLabel(g.irreps[i], buf, sizeof buf);
            EXPECT_EQ(SymIrrepParse(buf), g.irreps[i]) << buf;
        }
}

class Gvib : public testing::Test {
protected:
    static void SetUpTestSuite() { InitPointGroupTables(); }
    void SetUp() override { FreshRun(); }
    void TearDown() override { MolFree(&mol); }

    // The Gvib lists of a geometry as "2*[A1]+1*[B2]".
    std::string Species(const Geometry& g)
    {
        MolFree(&mol);
        SetAtoms(mol, "mol", g);
        SymGvib(mol);
        return Text();
    }

    std::string Text() const
    {
        std::string s;
        char label[10];
        for (int k = 0; k < GvibMax && mol.vib.gvibMult[static_cast<std::size_t>(k)] != 0; k++) {
            if (k) s += "+";
            s += std::to_string(mol.vib.gvibMult[static_cast<std::size_t>(k)]) + "*[" +
                 SymIrrepLabelNew(mol.vib.gvibIrreps[static_cast<std::size_t>(k)], label, sizeof label) +
                 "]";
        }
        return s;
    }

    Molecule mol;
};

// Symmetry species of the fundamentals as the textbooks give them (Herzberg,
// Infrared and Raman Spectra of Polyatomic Molecules, 1945; Nakamoto, Infrared and
// Raman Spectra of Inorganic and Coordination Compounds).
TEST_F(Gvib, SpeciesOfKnownMolecules)
{
    EXPECT_EQ(Species(Water()), "2*[A1]+1*[B2]");
    EXPECT_EQ(Species(Moved(Water(), 7)), "2*[A1]+1*[B2]");
    EXPECT_EQ(Species(Ammonia()), "2*[A1]+2*[E]");
    EXPECT_EQ(Species(Tetrahedral("C", "H", 0.629)), "1*[A1]+1*[E]+2*[F2]");
    EXPECT_EQ(Species(Moved(Tetrahedral("C", "Cl", 1.021), 8)), "1*[A1]+1*[E]+2*[F2]");
    // CH2Cl2: 4A1 + A2 + 2B1 + 2B2.
    EXPECT_EQ(Species(Ch2cl2()), "4*[A1]+1*[A2]+2*[B1]+2*[B2]");
    // HOCl (Cs): 3A'; H2O2 (C2): 4A + 2B.
    EXPECT_EQ(Species(Hocl()), "3*[A']");
    EXPECT_EQ(Species(H2o2()), "4*[A]+2*[B]");
    EXPECT_EQ(Species(Chfclbr()), "9*[A]");
    EXPECT_EQ(TakeLog(), "");
}

// Six atoms in C3 and eight in C4 have 12 and 18 vibrations: the real E line that
// stands for the complex pair counts each pair once.
TEST_F(Gvib, CyclicGroupsCountEachPairOnce)
{
    Geometry c3;
    Ring(c3, "H", 3, 1.0, 0.0, 0.0, 120.0);
    Ring(c3, "F", 3, 1.5, 0.4, 20.0, 120.0);
    EXPECT_EQ(Species(c3), "4*[A]+4*[E]");
    Geometry c4;
    Ring(c4, "H", 4, 1.0, 0.0, 0.0, 90.0);
    Ring(c4, "F", 4, 1.5, 0.4, 20.0, 90.0);
    EXPECT_EQ(Species(c4), "4*[A]+6*[B]+4*[E]");
}

// The vibrational characters of benzene's 24 operations, reduced over the D6h table
// (Cotton, Appendix IIA; C2' and sigma_v through atoms), give the 20 fundamentals:
// 2A1g + A2g + 2B2g + E1g + 4E2g + A2u + 2B1u + 2B2u + 3E1u + 2E2u. The program's
// table holds no D6h characters, so Gvib itself stays empty.
TEST_F(Gvib, BenzeneSpecies)
{
    SetAtoms(mol, "benzene", Benzene());
    SymDetermine(&mol);
    ASSERT_EQ(mol.sym.pointGroupRow, 44);
    const SymState& st = mol.sym;
    auto fixed = [](const SymElement& el) {
        int u = 0;
        for (std::size_t k = 0; k < el.perm.size(); k++) u += el.perm[k] == static_cast<std::int64_t>(k);
        return u;
    };
    // Classes: E 2C6 2C3 C2 3C2' 3C2'' i 2S3 2S6 sh 3sd 3sv.
    auto column = [&](const SymElement& el) {
        switch (el.type) {
        case SymIdentity: return 0;
        case SymProperAxis: return el.order == 6 ? 1 : 2;
        case SymC2Axis: {
            const double* n = st.molPlane->normal;
            double c = el.direction[0] * n[0] + el.direction[1] * n[1] + el.direction[2] * n[2];
            if (std::fabs(std::fabs(c) - 1.0) < 1e-9) return 3;
            return fixed(el) == 4 ? 4 : 5;
        }
        case SymInversion: return 6;
        case SymImproperAxis: return el.order == 3 ? 7 : 8;
        case SymMolPlane: return 9;
        case SymPlane: return fixed(el) == 4 ? 11 : 10;
        default: return -1;
        }
    };
    const int table[12][12] = {
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},      {1, 1, 1, 1, -1, -1, 1, 1, 1, 1, -1, -1},
        {1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1}, {1, -1, 1, -1, -1, 1, 1, -1, 1, -1, -1, 1},
        {2, 1, -1, -2, 0, 0, 2, 1, -1, -2, 0, 0},   {2, -1, -1, 2, 0, 0, 2, -1, -1, 2, 0, 0},
        {1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1}, {1, 1, 1, 1, -1, -1, -1, -1, -1, -1, 1, 1},
        {1, -1, 1, -1, 1, -1, -1, 1, -1, 1, -1, 1}, {1, -1, 1, -1, -1, 1, -1, 1, -1, 1, 1, -1},
        {2, 1, -1, -2, 0, 0, -2, -1, 1, 2, 0, 0},   {2, -1, -1, 2, 0, 0, -2, 1, 1, -2, 0, 0},
    };
    const int expected[12] = {2, 1, 0, 2, 1, 4, 0, 1, 2, 2, 3, 2};
    std::vector<const SymElement*> all;
    for (const SymElement& el : st.primary) all.push_back(&el);
    for (const SymElement& el : st.secondary) all.push_back(&el);
    ASSERT_EQ(all.size(), 24u);
    int perClass[12] = {};
    for (const SymElement* el : all) perClass[column(*el)]++;
    const int sizes[12] = {1, 2, 2, 1, 3, 3, 1, 2, 2, 1, 3, 3};
    for (int c = 0; c < 12; c++) EXPECT_EQ(perClass[c], sizes[c]) << c;
    int species = 0, modes = 0;
    for (int i = 0; i < 12; i++) {
        long sum = 0;
        for (const SymElement* el : all) sum += SymVibCharacter(st, *el) * table[i][column(*el)];
        EXPECT_EQ(sum % 24, 0) << i;
        EXPECT_EQ(sum / 24, expected[i]) << i;
        species += static_cast<int>(sum / 24);
        modes += static_cast<int>(sum / 24) * table[i][0];
    }
    EXPECT_EQ(species, 20);
    EXPECT_EQ(modes, 30);
    SymGvib(mol);
    EXPECT_EQ(mol.vib.gvibMult[0], 0);
}

TEST_F(Gvib, CharactersOfSingleElements)
{
    SymState st;
    st.atomCount = 4;
    SymElement el;
    el.type = SymIdentity;
    el.perm = {0, 1, 2, 3};
    EXPECT_EQ(SymVibCharacter(st, el), 6);
    // A three-fold axis leaving one atom in place: (1 - 2)(2 cos(2 pi / 3) + 1) = 0.
    el.type = SymProperAxis;
    el.order = 3;
    el.power = 1;
    el.perm = {0, 2, 3, 1};
    EXPECT_EQ(SymVibCharacter(st, el), 0);
    el.type = SymImproperAxis;
    el.order = 4;
    el.power = -1;
    el.perm = {0, 2, 3, 1};
    EXPECT_EQ(SymVibCharacter(st, el), -1);
    el.type = SymInversion;
    EXPECT_EQ(SymVibCharacter(st, el), -3);
    el.type = SymC2Axis;
    EXPECT_EQ(SymVibCharacter(st, el), 1);
    el.type = SymInfAxis;
    EXPECT_EQ(SymVibCharacter(st, el), 0);
}

// Groups without characters, linear groups and sets of elements that form no group
// leave the lists as they were; a new computation leaves nothing of an older one.
TEST_F(Gvib, ListsKeptOrReplaced)
{
    SetAtoms(mol, "m", Co2());
    mol.vib.gvibMult = {3, 2, 1, 1, 1};
    mol.vib.gvibIrreps = {IrrepA, IrrepB, IrrepE, IrrepF, IrrepG};
    SymGvib(mol);
    EXPECT_EQ(mol.sym.pointGroupRow, 71);
    EXPECT_EQ(Text(), "3*[A]+2*[B]+1*[E]+1*[F]+1*[G]");
    for (const Geometry& g : {Bf3(), Ring9()}) {
        MolFree(&mol);
        SetAtoms(mol, "m", g);
        mol.vib.gvibMult = {3};
        mol.vib.gvibIrreps = {IrrepA};
        SymDetermine(&mol);
        SymGvib(mol);
        EXPECT_EQ(Text(), "3*[A]");
    }
    // The element search runs when no group of these coordinates is known: again
    // after one O-H bond grew longer, which leaves the plane of the atoms alone.
    MolFree(&mol);
    SetAtoms(mol, "m", Water());
    mol.vib.gvibMult = {3, 2, 1, 1, 1};
    SymGvib(mol);
    EXPECT_EQ(Text(), "2*[A1]+1*[B2]");
    mol.atoms.x[2] -= 0.05;
    SymGvib(mol);
    EXPECT_EQ(Text(), "3*[A']");
    mol.atoms.x[2] += 0.05;
    SymGvib(mol);
    EXPECT_EQ(Text(), "2*[A1]+1*[B2]");
    TakeLog();
    Cfg.debug = 1;
    SymCalcGvib(mol);
    EXPECT_EQ(TakeLog(), " Characters of reducible representations:\n 3 \n 3 \n 1 \n 1 \n"
                         " Gvib =2*[A1]+1*[B2]\n");
}
