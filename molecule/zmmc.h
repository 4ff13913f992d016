// Monte-Carlo ranges (ZMATMC) and ZMATCS values of the named z-matrix parameters of
// a molecule, read from a field of the input file or from a whole file.
#pragma once

struct InpLine;
struct Molecule;

// Modes of the numbers on a line.
enum ZmRangeMode : int {
    ZmRangeAbs = 1,     // the numbers are the values (angles in degrees)
    ZmRangePerc = 2,    // percentages of the current value
    ZmRangeAbsDev = 3,  // deviations from the current value (ZMATMC only)
};

// Reads lines "name flag low high" into the Monte-Carlo flags and ranges of the
// parameters so named. With both tags the field between them in path, else the
// whole file path. 0 read; 1 the data cannot be opened (logged, "Err"). A line or a
// name that is too long and a number out of range end the run.
int ZmReadMC(Molecule* mol, const char* path, const char* tag1, const char* tag2, int mode);
// Reads lines "name flag value" into the ZMATCS flags and values; results as ZmReadMC.
int ZmReadCS(Molecule* mol, const char* path, const char* tag1, const char* tag2, int mode);

// ZMATMC mol PERC|ABS|ABSDEV file|tag1 tag2 and ZMATCS mol PERC|ABS file|tag1 tag2;
// their results are not looked at.
int ZmMcCommand(const InpLine& line);
int ZmCsCommand(const InpLine& line);
