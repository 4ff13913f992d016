// The point-group table: the 75 groups that the symmetry determination can report,
// each by the kinds of symmetry elements it holds, its rotational symmetry number
// and, for some groups, classes and characters.
#pragma once
#include <cstdint>

// Type code of a symmetry element, in the table rows and in every SymElement.
enum SymElementType : std::int32_t {
    SymInversion = 1,     // order 2
    SymPlane = 2,         // mirror plane, order 2
    SymMolPlane = 3,      // mirror plane holding every atom, order 1
    SymInfAxis = 4,       // infinite axis of a linear molecule, order 0
    SymC2Axis = 5,        // two-fold axis, order 2
    SymProperAxis = 6,    // proper axis of order 3 and above
    SymImproperAxis = 7,  // improper axis of order 3 and above
    SymIdentity = 8,      // order 1
};

// The label of an irreducible representation as a set of bits: letter, index,
// parity, prime.
enum IrrepFlags : std::int32_t {
    IrrepA = 0x1000,
    IrrepB = 0x800,
    IrrepE = 0x400,
    IrrepF = 0x200,
    IrrepG = 0x100,
    IrrepH = 0x80,
    Irrep1 = 0x40,
    Irrep2 = 0x20,
    Irrep3 = 0x10,
    IrrepU = 0x08,
    IrrepG_ = 0x04,       // parity g (IrrepG is the letter)
    IrrepPrime = 0x02,
    IrrepDPrime = 0x01,
};

inline constexpr int PointGroupCount = 75;
inline constexpr int PgMaxKinds = 9;     // element kinds of one row
inline constexpr int PgMaxIrreps = 12;   // irreducible representations of one row
inline constexpr int PgMaxClasses = 12;  // classes of one row
inline constexpr int PgNameSize = 12;

// Rows named by the determination and the reports.
inline constexpr int PgRowC1 = 0;
inline constexpr int PgRowC3 = 5;
inline constexpr int PgRowC4 = 6;
inline constexpr int PgRowD2 = 11;
inline constexpr int PgRowC2v = 19;      // C2v whose planes are both ordinary planes
inline constexpr int PgRowCinfv = 70;
inline constexpr int PgRowDinfh = 71;
inline constexpr int PgRowKh = 74;

// One row of the table. Array slots beyond a row's counts are zero.
struct PointGroup {
    char name[PgNameSize];
    std::int32_t kindCount;
    std::int32_t kindTypes[PgMaxKinds];   // SymElementType
    std::int32_t kindOrders[PgMaxKinds];  // the order a matching element has
    std::int32_t kindCounts[PgMaxKinds];  // number of elements of the kind
    std::int32_t irrepCount;
    std::int32_t irreps[PgMaxIrreps];     // IrrepFlags, in the order of the character lines
    std::int32_t classCount;
    std::int32_t classTypes[PgMaxClasses];  // SymElementType; axes of any order 6 and 7
    std::int32_t classSizes[PgMaxClasses];  // operations in the class
    double characters[PgMaxIrreps][PgMaxClasses];  // [irrep][class column]
    std::int32_t symmetryNumber;          // rotational symmetry number
};

// The process-wide table, filled by InitPointGroupTables and read-only afterwards.
extern PointGroup PointGroupTable[PointGroupCount];

// Writes every row; calling it again writes the same values.
void InitPointGroupTables();
