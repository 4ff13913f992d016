// Z-matrix construction: cards and variables of one z-matrix field become a
// molecule's atoms, z-matrix lines, parameter families and first coordinates.
#pragma once

struct Molecule;
struct ZmCard;
struct ZmVar;

// Builds the z-matrix from ncard cards (reference atoms counted from 0, -1 when not
// written) and nvar variables, checking everything on a scratch record first.
// 0 the molecule has its new z-matrix and coordinates; 1 an error, written to the
// log, and the molecule is unchanged. Placement failures end the run.
int RFZM(Molecule& mol, ZmCard* cards, ZmVar* vars, int ncard, int nvar);
