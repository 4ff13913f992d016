// The molecule list: defaults of new records, tree searches and release.
#include <gtest/gtest.h>

#include "molecule/molecule.h"

namespace {
// A dynamic record with the named pseudoconformers, each static.
void MakeDynamic(Molecule& m, const char* name, std::initializer_list<const char*> kids)
{
    // MolInit runs first, so every field that is not set here keeps its default. The children
    // vector is sized once, before any parent link is taken, because a later resize could move the
    // elements and leave their parent pointers dangling.
    MolInit(m);
    m.name = name;
    m.kind = MolKindDynamic;
    m.children = std::vector<Molecule>(kids.size());
    // pcnum is kept equal to the number of children created, so the tree searches see every
    // pseudoconformer.
    m.pcnum = kids.size();
    std::size_t i = 0;
    for (const char* k : kids) {
        MolInit(m.children[i]);
        m.children[i].name = k;
        m.children[i].parent = &m;
        i++;
    }
}
} // namespace

class MolList_ : public testing::Test {
protected:
    // MolFreeAll runs after every test, so each test starts with an empty global list.
    void TearDown() override { MolFreeAll(); }
};

TEST_F(MolList_, NewRecordsCarryTheirDefaults)
{
    // With three records, each one is expected to start with the mole fraction 1.0/3.0 together
    // with the other defaults below.
    MolAllocAll(3);
    ASSERT_EQ(MolListCount(), 3);
    for (const Molecule& m : MolList) {
        EXPECT_DOUBLE_EQ(m.molx, 1.0 / 3.0);
        EXPECT_EQ(m.SpinMult, 1);
        EXPECT_EQ(m.pot.PotType, 3);
        EXPECT_EQ(m.pot.PotCoefNum, 3);
        EXPECT_EQ(m.pot.DynRelaxPln, 5);
        EXPECT_EQ(m.pot.DynImolModel, 2);
        EXPECT_EQ(m.rot.RotConstModel, 3);
        for (const RotConstAxis* a : {&m.rot.rotA, &m.rot.rotB, &m.rot.rotC}) {
            EXPECT_EQ(a->expStdev, 1.0);
            EXPECT_EQ(a->pdfType, 1);
        }
        EXPECT_EQ(m.sym.pointGroupRow, -1);
        EXPECT_EQ(m.atoms.linearCache, -1);
        EXPECT_EQ(m.allsing, 1);
        EXPECT_EQ(m.thermo.ThermoModel, 1);
        EXPECT_EQ(m.thermo.ThermoFreqScale, 1.0);
        EXPECT_EQ(m.thermo.ThermoMSRRHOWcutoff2, 50.0);
        EXPECT_EQ(m.thermo.ThermoMSRRHOWalpha1, 4.0);
        EXPECT_EQ(m.role, MolRoleGlobal);
        EXPECT_EQ(m.kind, MolKindStatic);
    }
    // After MolAllocAll(0) the list holds no records, so a search from the start of the list finds
    // nothing.
    MolAllocAll(0);
    EXPECT_EQ(MolListCount(), 0);
    EXPECT_EQ(MolFind(nullptr, ""), nullptr);
}

TEST_F(MolList_, FindSearchesIsotopologuesBeforePseudoconformers)
{
    MolAllocAll(2);
    MakeDynamic(MolList[0], "A", {"A1", "twin"});
    MolList[0].isotopologueArray = std::vector<Molecule>(1);
    MolInit(MolList[0].isotopologueArray[0]);
    MolList[0].isotopologueArray[0].name = "twin";
    MolList[0].isotopologueArray[0].role = MolRoleIsotopologue;
    MolList[1].name = "B";

    EXPECT_EQ(MolFind(nullptr, "A"), &MolList[0]);
    EXPECT_EQ(MolFind(nullptr, "A1"), &MolList[0].children[0]);
    EXPECT_EQ(MolFind(nullptr, "twin"), &MolList[0].isotopologueArray[0]);
    EXPECT_EQ(MolFind(nullptr, "B"), &MolList[1]);
    EXPECT_EQ(MolFind(&MolList[1], "A1"), nullptr);
    EXPECT_EQ(MolFind(nullptr, "a"), nullptr);
}

TEST_F(MolList_, FirstStaticGoesDepthFirst)
{
    MolAllocAll(1);
    Molecule& a = MolList[0];
    MakeDynamic(a, "A", {"A1", "A2"});
    MakeDynamic(a.children[0], "A1", {"A11", "A12"});
    // MakeDynamic reinitialises the child it rebuilds, so the child's link back to a is set again
    // here.
    a.children[0].parent = &a;
    // The search goes depth-first: A is dynamic, its first child A1 is dynamic, and A1's first
    // child A11 is static, so A11 is returned.
    EXPECT_EQ(MolFirstStatic(&a), &a.children[0].children[0]);
    EXPECT_EQ(MolFirstStaticOrFirst(nullptr), &a.children[0].children[0]);
    // Once A1 has a kind value that is neither static nor dynamic, the search neither returns it
    // nor descends into it. It moves on to the static A2.
    a.children[0].kind = static_cast<MolKind>(7);
    EXPECT_EQ(MolFirstStatic(&a), &a.children[1]);
    EXPECT_EQ(MolFirstStatic(nullptr), nullptr);
}

TEST_F(MolList_, FirstStaticOrFirstNeedsTheList)
{
    Molecule standard;
    MolInit(standard);
    standard.role = MolRoleStandard;
    // A record with the standard role that is not in the list gets nullptr from
    // MolFirstStaticOrFirst. MolFirstStatic still returns the static record itself.
    EXPECT_EQ(MolFirstStaticOrFirst(&standard), nullptr);
    EXPECT_EQ(MolFirstStatic(&standard), &standard);
}

TEST_F(MolList_, FreeReleasesTheTreeAndIsSafeTwice)
{
    Molecule m;
    // m is never added to the list. MakeDynamic builds a two-level tree under it: A2 gets its own
    // child A21.
    MakeDynamic(m, "A", {"A1", "A2"});
    MakeDynamic(m.children[1], "A2", {"A21"});
    m.isotopologueArray = std::vector<Molecule>(2);
    // The free must reach the nested child A21 as well as the isotopologues, and it leaves the
    // name empty.
    MolFree(&m);
    EXPECT_TRUE(m.children.empty());
    EXPECT_TRUE(m.isotopologueArray.empty());
    EXPECT_TRUE(m.name.empty());
    EXPECT_EQ(m.SpinMult, 0);  // cleared, not given its defaults again
    // Freeing an already-freed record, a null pointer or an already-empty list twice must not
    // fail.
    MolFree(&m);
    MolFree(nullptr);
    MolFreeAll();
    MolFreeAll();
    EXPECT_EQ(MolListCount(), 0);
}
