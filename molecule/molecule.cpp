// The molecule record and the registry of the molecules of a run.
#include "molecule/molecule.h"

#include "core/parser.h"

#include "core/log.h"

#include <cstring>

// Global registry filled by MolAllocAll and emptied by MolFreeAll; other records hold pointers
// into it, so it is only replaced wholesale, never appended to.
std::vector<Molecule> MolList;

namespace {
// All three hooks stay null until registered; each caller checks for null and then does nothing.
MolScatFn MolFreeScatHook = nullptr;
MolScatFn GfMatrixHook = nullptr;
MolDynFn DynZmatrixHook = nullptr;
} // namespace

void SetMolDynHook(MolDynFn zmatrixRead)
{
    DynZmatrixHook = zmatrixRead;
}

void MolDynZmatrixRead(Molecule* dynamic)
{
    if (DynZmatrixHook && dynamic) DynZmatrixHook(dynamic);
}

void SetMolScatHooks(MolScatFn freeScat, MolScatFn gfMatrix)
{
    MolFreeScatHook = freeScat;
    GfMatrixHook = gfMatrix;
}

void MolGfMatrix(Molecule* mol)
{
    if (GfMatrixHook) GfMatrixHook(mol);
}

int MolListCount()
{
    return static_cast<int>(MolList.size());
}

void RotConstAxisInit(RotConstAxis& axis)
{
    // Value-initialise first so every field is zero, then set the two non-zero defaults.
    axis = RotConstAxis{};
    axis.expStdev = 1.0;
    axis.pdfType = 1;
}

namespace {
// The defaults of a record that was just constructed (every field zero or empty).
void SetDefaults(Molecule& mol)
{
    // Only fields whose default is not zero are set, so the record must already be cleared or
    // freshly constructed. linearCache -1 makes MolIsLinear compute the answer once on first call.
    mol.SpinMult = 1;
    mol.molx = 1.0;
    mol.atoms.linearCache = -1;
    mol.allsing = 1;
    mol.pot.DynRelaxPln = 5;
    mol.pot.PotType = 3;
    mol.pot.PotCoefNum = 3;
    mol.pot.DynImolModel = 2;
    mol.rot.RotConstModel = 3;
    RotConstAxisInit(mol.rot.rotA);
    RotConstAxisInit(mol.rot.rotB);
    RotConstAxisInit(mol.rot.rotC);
    mol.sym.pointGroupRow = -1;
    mol.thermo.ThermoModel = 1;
    mol.thermo.ThermoFreqScale = 1.0;
    mol.thermo.ThermoFreqCutoff = 0.0;
    mol.thermo.ThermoMSRRHOWcutoff1 = 50.0;
    mol.thermo.ThermoMSRRHOWalpha1 = 4.0;
    mol.thermo.ThermoMSRRHOWcutoff2 = 50.0;
    mol.thermo.ThermoMSRRHOWalpha2 = 4.0;
}
} // namespace

void MolInit(Molecule& mol)
{
    // Clearing first matters: SetDefaults leaves every other field as it finds it.
    mol = Molecule{};
    SetDefaults(mol);
}

std::vector<Molecule> MolNewRecords(std::size_t n)
{
    // Records are constructed in place, since Molecule cannot be copied.
    std::vector<Molecule> records(n);
    for (Molecule& m : records) SetDefaults(m);
    return records;
}

void MolAllocAll(int n)
{
    // The old list is released first, so its trees and scattering hooks are freed even when n <= 0
    // leaves the list empty.
    MolFreeAll();
    if (n <= 0) return;
    MolList = MolNewRecords(static_cast<std::size_t>(n));
    // Equal mole fractions: n = 4 gives 0.25 each.
    for (Molecule& m : MolList) m.molx = 1.0 / static_cast<double>(n);
}

Molecule* MolFind(Molecule* root, const char* name)
{
    if (!root) {
        // Molecules are tried in list order; the first match wins.
        for (Molecule& m : MolList)
            if (Molecule* found = MolFind(&m, name)) return found;
        return nullptr;
    }
    if (root->name == name) return root;
    // Isotopologues are searched before pseudoconformers, so a name used in both resolves to the
    // isotopologue.
    for (Molecule& iso : root->isotopologueArray)
        if (Molecule* found = MolFind(&iso, name)) return found;
    for (Molecule& child : root->children)
        if (Molecule* found = MolFind(&child, name)) return found;
    return nullptr;
}

Molecule* MolFirstStatic(Molecule* mol)
{
    if (!mol) return nullptr;
    if (mol->kind == MolKindStatic) return mol;
    // A kind other than 0 or 1 matches neither branch and yields null.
    if (mol->kind != MolKindDynamic) return nullptr;
    for (Molecule& child : mol->children)
        if (Molecule* found = MolFirstStatic(&child)) return found;
    return nullptr;
}

Molecule* MolFirstStaticOrFirst(Molecule* mol)
{
    if (MolList.empty()) return nullptr;
    return MolFirstStatic(mol ? mol : &MolList[0]);
}

namespace {
// The children of mol, theirs first, and the scattering data that other layers
// hold for mol. The children are destroyed here; mol keeps its other fields.
void ReleaseTree(Molecule& mol)
{
    // Children before their parent: they point at it.
    for (Molecule& child : mol.children) ReleaseTree(child);
    // Cleared only after the recursion has released each child's own subtree.
    mol.children.clear();
    for (Molecule& iso : mol.isotopologueArray) ReleaseTree(iso);
    mol.isotopologueArray.clear();
    // Runs after the subtrees, so the hook sees a record without children.
    if (MolFreeScatHook) MolFreeScatHook(&mol);
}
} // namespace

void MolFree(Molecule* mol)
{
    if (!mol) return;
    ReleaseTree(*mol);
    // Every block releases its own storage; no defaults are restored.
    *mol = Molecule{};
}

void MolFreeAll()
{
    for (Molecule& m : MolList) ReleaseTree(m);
    MolList.clear();
    // Returns the vector's capacity, not just its elements.
    MolList.shrink_to_fit();
}

Molecule* MolOfCommand(const InpLine& line, int i)
{
    const char* name = line.word(i);
    // A missing word gives null and a warning with an empty name.
    Molecule* mol = name ? MolFind(nullptr, name) : nullptr;
    if (!mol)
        LogMsg("%s: Warning, molecule '%s' has not been defined!\n", line.name.c_str(),
               name ? name : "");
    return mol;
}
