// Z-matrix construction: cards and variables of one z-matrix field become a
// molecule's atoms, z-matrix lines, parameter families and first coordinates.
#pragma once
#include <string>

struct Molecule;
struct ZmCard;
struct ZmVar;

// Builds the z-matrix from ncard cards (reference atoms counted from 0, -1 when not
// written) and nvar variables, checking everything on a scratch record first.
// 0 the molecule has its new z-matrix and coordinates; 1 an error, written to the
// log, and the molecule is unchanged. Placement failures end the run.
int RFZM(Molecule& mol, ZmCard* cards, ZmVar* vars, int ncard, int nvar);

// Kinds of z-matrix values for ZmValueCheck.
enum class ZmValueKind { Distance, Angle, Dihedral, Cartesian };
// The check of one z-matrix value as a card gives it (Angstrom, degrees): 0 when it
// is valid; 1 with the complaint, such as "Invalid distance roh=-1.000000000000000e+00",
// in fault (name is the parameter's name, empty for a value written on the card).
int ZmValueCheck(ZmValueKind kind, const std::string& name, double value, std::string& fault);
