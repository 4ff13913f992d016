// The further members of a refined or Monte-Carlo group: every quantity of the
// molecule list that carries the group's number follows the group's first member
// at a fixed distance.
#pragma once

#include <cstdint>

struct GedTerm;
struct Molecule;
struct MinPrm;

// Which numbers tie the quantities together: those of the least-squares
// refinement or those of the Monte-Carlo sampling.
enum class GroupNumbers { Refinement, MonteCarlo };

// Codes that may share a group: equal codes, an angle with a dihedral, and the two
// amplitude codes.
bool GroupSameKind(std::int32_t a, std::int32_t b);

// The number a GED term's quantity of the type carries: r_a, the correction (Monte
// Carlo only) or the amplitude.
std::int64_t GroupTermNumber(const GedTerm& t, std::int32_t type, GroupNumbers numbers);

// The value a link compares with its group: the correction, l or the amplitude
// factor for their types, r_a otherwise.
double GroupTermValue(const GedTerm& t, std::int32_t type);

// Whether the group's first member or one of its links lies in molecule molIndex of
// the list.
bool GroupHasMemberIn(const MinPrm& p, std::int64_t molIndex);

// Appends to the group's links every z-matrix parameter, GED term or potential
// coefficient (other than the group's own member) that carries its number, with its
// distance from the member.
void GroupAddLinks(MinPrm& p, GroupNumbers numbers);

// A new group of the type with its first member (molecule Mn at Mp, quantity Pn),
// its number and its start value; angles and dihedrals are read in degrees.
MinPrm GroupNew(std::int32_t type, std::int64_t Mn, Molecule* Mp, std::int64_t Pn, std::int64_t g, double start);
