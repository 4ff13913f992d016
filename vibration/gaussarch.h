// Reader of the force constants in an archive entry written by the Gaussian
// program: the quadratic section into F2C or the cubic section into F3C.
#pragma once

struct InpLine;
struct Molecule;

// Which force field the archive reader fills.
enum GaussArchMode : int {
    GaussArchF2C = 1,
    GaussArchF3C = 2,
};

// F2C GAUSSIANARCH (mode 1) and F3C GAUSSIANARCH (mode 2): the Entry-th archive
// entry (key Entry of the command line, default 1) of the field between tag1 and
// tag2, or of the file tag1. 0 success; 1 failure (too few atoms, a bad key or
// value, the field cannot be opened, a wrong count); 101 to 104 format errors in
// the quadratic section (too many values, not a number, an item of 20 characters,
// a single separator), 105 to 108 the same in the cubic section.
int ReadGaussArch(Molecule* mol, const char* tag1, const char* tag2, int mode,
                  const InpLine* line);
