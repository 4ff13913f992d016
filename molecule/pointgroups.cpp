// The point-group table: element kinds, rotational symmetry numbers and character
// tables of the 75 groups the symmetry determination can report.
//
// Sources:
// - Group contents, classes and characters: F. A. Cotton, Chemical Applications of
//   Group Theory, 3rd ed. (Wiley, New York, 1990), Appendix IIA, character tables.
// - Rotational symmetry numbers: the order of the group's subgroup of proper
//   rotations, as tabulated by A. Fernandez-Ramos, B. A. Ellingson, R. Meana-Paneda,
//   J. M. C. Marques and D. G. Truhlar, Theor. Chem. Acc. 118 (2007) 813.
//   The group of a single atom (Kh) carries 0: it has no rotational partition function.
//
// The element kinds count what the search of a molecule finds, not the operations of
// the group: one element per axis line and order (a C6 line also gives a C3 and a
// C2 element; the two-fold element on the main axis is among the C2 of the Dn, Dnh
// and Dnd rows with even n), and higher powers are left to the secondary elements.
// A mirror plane holding every atom is its own kind (Pwm), so the planar and the
// non-planar molecules of one group match different rows that share a name.
//
// In the cyclic groups C3 and C4 the complex pair of one-dimensional representations
// is held as two real lines with the label E: the sum of the pair (the characters of
// the real two-dimensional representation) and their difference divided by
// 2i sin(2 pi / n), so that both lines stay real and orthogonal to the others.
#include "molecule/pointgroups.h"

#include <cstring>

PointGroup PointGroupTable[PointGroupCount];

namespace {

struct Kind {
    std::int32_t type, order, count;
};

struct RowData {
    const char* name;
    Kind kinds[PgMaxKinds];
    std::int32_t symmetryNumber;
};

constexpr Kind KI{SymInversion, 2, 1};
constexpr Kind KE{SymIdentity, 1, 1};
constexpr Kind KPwm{SymMolPlane, 1, 1};
constexpr Kind KCinf{SymInfAxis, 0, 1};
constexpr Kind KP(int count) { return {SymPlane, 2, count}; }
constexpr Kind KC2(int count) { return {SymC2Axis, 2, count}; }
constexpr Kind KC(int order, int count) { return {SymProperAxis, order, count}; }
constexpr Kind KS(int order, int count) { return {SymImproperAxis, order, count}; }

// Kinds in the order the row stores them; the identity is always last.
const RowData Rows[PointGroupCount] = {
    {"C1", {KE}, 1},
    {"Cs", {KP(1), KE}, 1},
    {"Cs", {KPwm, KE}, 1},
    {"Ci", {KI, KE}, 1},
    {"C2", {KC2(1), KE}, 2},
    {"C3", {KC(3, 1), KE}, 3},
    {"C4", {KC(4, 1), KC2(1), KE}, 4},
    {"C5", {KC(5, 1), KE}, 5},
    {"C6", {KC(6, 1), KC(3, 1), KC2(1), KE}, 6},
    {"C7", {KC(7, 1), KE}, 7},
    {"C8", {KC(8, 1), KC(4, 1), KC2(1), KE}, 8},
    {"D2", {KC2(3), KE}, 4},
    {"D3", {KC(3, 1), KC2(3), KE}, 6},
    {"D4", {KC(4, 1), KC2(5), KE}, 8},
    {"D5", {KC(5, 1), KC2(5), KE}, 10},
    {"D6", {KC(6, 1), KC(3, 1), KC2(7), KE}, 12},
    {"D7", {KC(7, 1), KC2(7), KE}, 14},
    {"D8", {KC(8, 1), KC(4, 1), KC2(9), KE}, 16},
    {"C2v", {KC2(1), KP(1), KPwm, KE}, 2},
    {"C2v", {KC2(1), KP(2), KE}, 2},
    {"C3v", {KC(3, 1), KP(3), KE}, 3},
    {"C4v", {KC(4, 1), KC2(1), KP(4), KE}, 4},
    {"C5v", {KC(5, 1), KP(5), KE}, 5},
    {"C6v", {KC(6, 1), KC(3, 1), KC2(1), KP(6), KE}, 6},
    {"C7v", {KC(7, 1), KP(7), KE}, 7},
    {"C8v", {KC(8, 1), KC(4, 1), KC2(1), KP(8), KE}, 8},
    {"C2h", {KI, KC2(1), KPwm, KE}, 2},
    {"C3h", {KC(3, 1), KS(3, 1), KPwm, KE}, 3},
    {"C4h", {KI, KC(4, 1), KC2(1), KS(4, 1), KPwm, KE}, 4},
    {"C5h", {KC(5, 1), KS(5, 1), KPwm, KE}, 5},
    {"C6h", {KI, KC(6, 1), KC(3, 1), KC2(1), KS(6, 1), KS(3, 1), KPwm, KE}, 6},
    {"C7h", {KC(7, 1), KS(7, 1), KPwm, KE}, 7},
    {"C8h", {KI, KC(8, 1), KC(4, 1), KC2(1), KS(8, 1), KS(4, 1), KPwm, KE}, 8},
    {"C2h", {KI, KC2(1), KP(1), KE}, 2},
    {"C3h", {KC(3, 1), KS(3, 1), KP(1), KE}, 3},
    {"C4h", {KI, KC(4, 1), KC2(1), KS(4, 1), KP(1), KE}, 4},
    {"C5h", {KC(5, 1), KS(5, 1), KP(1), KE}, 5},
    {"C6h", {KI, KC(6, 1), KC(3, 1), KC2(1), KS(6, 1), KS(3, 1), KP(1), KE}, 6},
    {"C7h", {KC(7, 1), KS(7, 1), KP(1), KE}, 7},
    {"C8h", {KI, KC(8, 1), KC(4, 1), KC2(1), KS(8, 1), KS(4, 1), KP(1), KE}, 8},
    {"D2h", {KI, KC2(3), KP(2), KPwm, KE}, 4},
    {"D3h", {KC(3, 1), KC2(3), KS(3, 1), KP(3), KPwm, KE}, 6},
    {"D4h", {KI, KC(4, 1), KC2(5), KS(4, 1), KP(4), KPwm, KE}, 8},
    {"D5h", {KC(5, 1), KC2(5), KS(5, 1), KP(5), KPwm, KE}, 10},
    {"D6h", {KI, KC(6, 1), KC(3, 1), KC2(7), KS(6, 1), KS(3, 1), KP(6), KPwm, KE}, 12},
    {"D7h", {KC(7, 1), KC2(7), KS(7, 1), KP(7), KPwm, KE}, 14},
    {"D8h", {KI, KC(8, 1), KC(4, 1), KC2(9), KS(8, 1), KS(4, 1), KP(8), KPwm, KE}, 16},
    {"D2h", {KI, KC2(3), KP(3), KE}, 4},
    {"D3h", {KC(3, 1), KC2(3), KS(3, 1), KP(4), KE}, 6},
    {"D4h", {KI, KC(4, 1), KC2(5), KS(4, 1), KP(5), KE}, 8},
    {"D5h", {KC(5, 1), KC2(5), KS(5, 1), KP(6), KE}, 10},
    {"D6h", {KI, KC(6, 1), KC(3, 1), KC2(7), KS(6, 1), KS(3, 1), KP(7), KE}, 12},
    {"D7h", {KC(7, 1), KC2(7), KS(7, 1), KP(8), KE}, 14},
    {"D8h", {KI, KC(8, 1), KC(4, 1), KC2(9), KS(8, 1), KS(4, 1), KP(9), KE}, 16},
    {"D2d", {KC2(3), KS(4, 1), KP(2), KE}, 4},
    {"D3d", {KI, KC(3, 1), KC2(3), KS(6, 1), KP(3), KE}, 6},
    {"D4d", {KC(4, 1), KC2(5), KS(8, 1), KP(4), KE}, 8},
    {"D5d", {KI, KC(5, 1), KC2(5), KS(10, 1), KP(5), KE}, 10},
    {"D6d", {KC(6, 1), KC(3, 1), KC2(7), KS(12, 1), KS(4, 1), KP(6), KE}, 12},
    {"D7d", {KI, KC(7, 1), KC2(7), KS(14, 1), KP(7), KE}, 14},
    {"D8d", {KC(8, 1), KC(4, 1), KC2(9), KS(16, 1), KP(8), KE}, 16},
    {"S4", {KC2(1), KS(4, 1), KE}, 2},
    {"S6", {KI, KC(3, 1), KS(6, 1), KE}, 3},
    {"S8", {KC(4, 1), KC2(1), KS(8, 1), KE}, 4},
    {"S10", {KC(5, 1), KI, KS(10, 1), KE}, 5},
    {"T", {KC(3, 4), KC2(3), KE}, 12},
    {"Th", {KI, KC(3, 4), KC2(3), KS(6, 4), KP(3), KE}, 12},
    {"Td", {KC(3, 4), KC2(3), KS(4, 3), KP(6), KE}, 12},
    {"O", {KC(4, 3), KC(3, 4), KC2(9), KE}, 24},
    {"Oh", {KI, KC(4, 3), KC(3, 4), KC2(9), KS(6, 4), KS(4, 3), KP(9), KE}, 24},
    {"Cinfv", {KCinf, KPwm, KE}, 1},
    {"Dinfh", {KI, KCinf, KC2(1), KP(1), KPwm, KE}, 2},
    {"I", {KC(5, 6), KC(3, 10), KC2(15), KE}, 60},
    {"Ih", {KI, KC(5, 6), KC(3, 10), KC2(15), KS(10, 6), KS(6, 10), KP(15), KE}, 60},
    {"Kh", {KI, KCinf, KPwm, KE}, 0},
};

struct ClassData {
    std::int32_t type, size;
};

struct IrrepData {
    std::int32_t flags;
    double chars[PgMaxClasses];
};

struct CharTableData {
    int row;
    ClassData classes[PgMaxClasses];
    IrrepData irreps[PgMaxIrreps];
};

constexpr std::int32_t A = IrrepA, B = IrrepB, E = IrrepE, F = IrrepF;
constexpr std::int32_t i1 = Irrep1, i2 = Irrep2, i3 = Irrep3;

// Classes in column order; in C3 and C4 the columns are the powers of the main
// rotation in rising order.
const CharTableData CharTables[] = {
    {0, {{SymIdentity, 1}}, {{A, {1}}}},
    {1, {{SymIdentity, 1}, {SymPlane, 1}},
     {{A | IrrepPrime, {1, 1}}, {A | IrrepDPrime, {1, -1}}}},
    {2, {{SymIdentity, 1}, {SymMolPlane, 1}},
     {{A | IrrepPrime, {1, 1}}, {A | IrrepDPrime, {1, -1}}}},
    {3, {{SymIdentity, 1}, {SymInversion, 1}},
     {{A | IrrepG_, {1, 1}}, {A | IrrepU, {1, -1}}}},
    {4, {{SymIdentity, 1}, {SymC2Axis, 1}}, {{A, {1, 1}}, {B, {1, -1}}}},
    {5, {{SymIdentity, 1}, {SymProperAxis, 1}, {SymProperAxis, 1}},
     {{A, {1, 1, 1}}, {E, {2, -1, -1}}, {E, {0, 1, -1}}}},
    {6, {{SymIdentity, 1}, {SymProperAxis, 1}, {SymC2Axis, 1}, {SymProperAxis, 1}},
     {{A, {1, 1, 1, 1}}, {B, {1, -1, 1, -1}}, {E, {2, 0, -2, 0}}, {E, {0, -1, 0, 1}}}},
    {11, {{SymIdentity, 1}, {SymC2Axis, 1}, {SymC2Axis, 1}, {SymC2Axis, 1}},
     {{A, {1, 1, 1, 1}}, {B | i1, {1, 1, -1, -1}}, {B | i2, {1, -1, 1, -1}},
      {B | i3, {1, -1, -1, 1}}}},
    {12, {{SymIdentity, 1}, {SymProperAxis, 2}, {SymC2Axis, 3}},
     {{A | i1, {1, 1, 1}}, {A | i2, {1, 1, -1}}, {E, {2, -1, 0}}}},
    {18, {{SymIdentity, 1}, {SymC2Axis, 1}, {SymPlane, 1}, {SymMolPlane, 1}},
     {{A | i1, {1, 1, 1, 1}}, {A | i2, {1, 1, -1, -1}}, {B | i1, {1, -1, 1, -1}},
      {B | i2, {1, -1, -1, 1}}}},
    {19, {{SymIdentity, 1}, {SymC2Axis, 1}, {SymPlane, 1}, {SymPlane, 1}},
     {{A | i1, {1, 1, 1, 1}}, {A | i2, {1, 1, -1, -1}}, {B | i1, {1, -1, 1, -1}},
      {B | i2, {1, -1, -1, 1}}}},
    {20, {{SymIdentity, 1}, {SymProperAxis, 2}, {SymPlane, 3}},
     {{A | i1, {1, 1, 1}}, {A | i2, {1, 1, -1}}, {E, {2, -1, 0}}}},
    {67,
     {{SymIdentity, 1}, {SymProperAxis, 8}, {SymC2Axis, 3}, {SymImproperAxis, 6}, {SymPlane, 6}},
     {{A | i1, {1, 1, 1, 1, 1}}, {A | i2, {1, 1, 1, -1, -1}}, {E, {2, -1, 2, 0, 0}},
      {F | i1, {3, 0, -1, 1, -1}}, {F | i2, {3, 0, -1, -1, 1}}}},
};

} // namespace

void InitPointGroupTables()
{
    std::memset(PointGroupTable, 0, sizeof PointGroupTable);
    for (int r = 0; r < PointGroupCount; r++) {
        const RowData& d = Rows[r];
        PointGroup& g = PointGroupTable[r];
        std::strncpy(g.name, d.name, PgNameSize - 1);
        for (const Kind& k : d.kinds) {
            if (k.count == 0) break;
            g.kindTypes[g.kindCount] = k.type;
            g.kindOrders[g.kindCount] = k.order;
            g.kindCounts[g.kindCount] = k.count;
            g.kindCount++;
        }
        g.symmetryNumber = d.symmetryNumber;
    }
    for (const CharTableData& t : CharTables) {
        PointGroup& g = PointGroupTable[t.row];
        for (const ClassData& c : t.classes) {
            if (c.size == 0) break;
            g.classTypes[g.classCount] = c.type;
            g.classSizes[g.classCount] = c.size;
            g.classCount++;
        }
        for (const IrrepData& ir : t.irreps) {
            if (ir.flags == 0) break;
            g.irreps[g.irrepCount] = ir.flags;
            for (int c = 0; c < g.classCount; c++) g.characters[g.irrepCount][c] = ir.chars[c];
            g.irrepCount++;
        }
    }
}
