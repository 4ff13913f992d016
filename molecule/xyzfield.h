// Cartesian coordinate fields: the program's own XYZ layout (XYZVORN), an
// orientation table of the Gaussian program (XYZGAUSSIAN) and the coordinate block
// of an ORCA VPT2 output (ORCAVPT2), and the MOLXYZ and FCXYZ commands that read
// them.
#pragma once

struct InpLine;
struct Molecule;

// Longest field line, line end included; one character more ends the run.
inline constexpr unsigned XyzLineMax = 500;
// Largest magnitude of a coordinate (Angstrom, also in Bohr before the conversion)
// or a mass (amu) that a field may give: the inertia tensor and the distances of
// such values stay far from overflow. A larger value is an invalid number.
inline constexpr double XyzValueMax = 1.0e10;
// Angstrom per Bohr.
inline constexpr double AngPerBohr = 0.5291772109044924;

// One atom line of the native layout: [number] symbol[digits] and up to four reals
// (x; x y; x y z; mass x y z). Defaults: number 0, mass -1, coordinates 0. The
// symbol is kept as written, digits dropped. 0 success; 1 empty line; 3 comment;
// 4 the first token is neither an integer nor a symbol; 5 no symbol after the
// number; 6 more than four numbers; 7 a number that is not a real with '.' or is
// out of range; 101 no symbol at all.
int XyzParseCard(const char* line, long& number, char& sym1, char& sym2, double& mass, double& x,
                 double& y, double& z);

// The readers: a field between the tags openTag and closeTag of the file path, or
// the whole file path when closeTag is null. 0 success; 1 a failure they logged.
// Some failures end the run. checkOnly compares the field with the formula and
// stores nothing.
int XyzReadNative(Molecule& mol, const char* path, const char* openTag, const char* closeTag,
                  int checkOnly);
int XyzReadGaussian(Molecule& mol, const char* path, const char* openTag, const char* closeTag,
                    int checkOnly);
int XyzReadOrcaVpt2(Molecule& mol, const char* path, const char* openTag, const char* closeTag);

// Handlers of the command table. MOLXYZ mol XYZVORN|XYZGAUSSIAN|ORCAVPT2 file (or
// tag1 tag2), result tested; FCXYZ mol XYZVORN file (or tag1 tag2), result not
// looked at.
int MolXyzCommand(const InpLine& line);
int FcXyzCommand(const InpLine& line);
