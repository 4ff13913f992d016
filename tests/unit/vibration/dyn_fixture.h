// Test support: a dynamic molecule "dyn" of the list built in memory, whose
// pseudoconformers each hold one dihedral, the large-amplitude coordinate (group
// -1), with the values given for the basic ones (added ones start at 0).
#pragma once
#include <string>
#include <vector>

#include "molecule/molecule.h"
#include "tests/unit/inputfile.h"

inline Molecule& DynInMemory(const std::vector<double>& basic, int nadd)
{
    MolAllocAll(1);
    Molecule& d = MolList[0];
    d.name = "dyn";
    d.kind = MolKindDynamic;
    const std::size_t nb = basic.size();
    d.basicPsconfCount = static_cast<std::int32_t>(nb);
    d.pcnum = nb + static_cast<std::size_t>(nadd);
    d.children = std::vector<Molecule>(d.pcnum);
    for (std::size_t i = 0; i < d.children.size(); i++) {
        Molecule& c = d.children[i];
        MolInit(c);
        c.parent = &d;
        c.sing = 1;
        c.role = i < nb ? MolRoleBasicPsc : MolRoleAddedPsc;
        c.name = i < nb ? "b" + std::to_string(i + 1) : "dyn_addpsc" + std::to_string(i + 1);
        c.zm.nDihedral = 1;
        c.zm.dihedral.values = {i < nb ? basic[i] : 0.0};
        c.zm.dihedral.groups = {-1};
    }
    return d;
}
