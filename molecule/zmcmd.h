// The ZMATRIX and SET commands: a molecule's geometry from a z-matrix field, and
// new values of its z-matrix parameters.
#pragma once

struct InpLine;
struct Molecule;

// Reads the z-matrix field (tag1 and tag2 in the input file, or the file tag1 when
// tag2 is null) and builds the molecule's z-matrix. 0 success; 1 the field cannot
// be opened or the construction failed (logged).
int ZmRead(Molecule& mol, const char* tag1, const char* tag2);

// Handlers of the command table. ZMATRIX mol FREEZM tag1 [tag2]; its result is tested.
int ZmCommand(const InpLine& line);
// SET BOND|DIST|DISTANCE mol a b value, SET ANGLE|ANG mol a b c value,
// SET TORSION|TORS mol a b c d value, SET ALLRCORR mol value; not looked at.
int SetCommand(const InpLine& line);
