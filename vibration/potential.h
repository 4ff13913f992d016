// The potential function V(x) of a large-amplitude motion: the POTENTIAL command
// with its curve (PTL1) and coefficient (FUNC) fields, the fit of the coefficients
// to a curve, and the value of the function. The records PotPoint, PotCoef and the
// potential block MolPotential live in molecule/molecule.h.
#pragma once
#include "numerics/angles.h"
#include "numerics/vector.h"

struct InpLine;
struct Molecule;

// Potential types (PotType).
enum PotTypeCode : int {
    PotCos1 = 1,     // c0 + sum c_k (1 - cos kx)/2
    PotCos2 = 2,     // c0 + sum c_k cos kx
    PotSpline = 3,   // natural cubic spline through the curve
    PotGauss = 4,    // sum over triples (a, b, w) of a exp(-((x - b)/w)^2)
    PotPolynom = 5,  // c0 + sum c_k x^k
};

// POTENTIAL <mol> PTL1 tag1 [tag2]: reads the curve with its keyword lines (two tags:
// a field of the input file; one: a separate file), approximates it (PotApprox),
// marks the potential ready and, once the added pseudoconformers have geometry,
// computes the weights. 0; 1 the field cannot be read, holds no point or a bad
// point line; 4, 8, 9 from a keyword line. On failure the molecule keeps neither
// curve nor coefficients.
int PotReadCurve(Molecule* mol, const char* tag1, const char* tag2);
// POTENTIAL <mol> FUNC tag1 [tag2]: index, value and optional group per line, values
// in kJ/mol and radians as they stand; coefficients the field does not name keep
// their values. 0; 1 after a logged error (the coefficients are then released).
int PotReadFunc(Molecule* mol, const char* tag1, const char* tag2);
// A POTCOEFG (groups) or POTCOEFV (initial values) line: words index-number after
// the keyword. 0 done; 1 empty line; 3 a '#' in the first column; 4 the keyword
// alone; 8 an index that is not an integer; 9 a group that is not an integer, or a
// value that is not a finite real with a '.'. An index outside the coefficients
// and a negative group end the run.
int PotReadCoefGroups(Molecule* mol, const char* line);
int PotReadCoefValues(Molecule* mol, const char* line);
// Converts a freshly read curve to radians and kJ/mol, shifts its minimum to 0, fits
// the coefficients (PotFit) and logs the largest deviation of the model. Returns 0;
// a curve or fit beyond the range of doubles ends the run.
int PotApprox(Molecule* mol);
// Fits the coefficients of the molecule's PotType to its curve: linear least squares
// for Cos1, Cos2 and Polynom, the natural spline for Spline, Levenberg-Marquardt for
// Gauss; logs the approximation.
void PotFit(Molecule* mol);
// V(x) in kJ/mol, x in radians; 0 when the molecule has no coefficients (and for a
// Spline without its spline). A Gaussian of width 0 counts as width 1, as in the
// fit. Holds the traps: a value beyond the double range comes back as inf or NaN
// for the caller to refuse. Writes nothing and may run in any thread; a PotType
// outside 1..5 ends the run ("Unknown type of potential function.").
double PotValue(const Molecule* mol, double x);

// Basis functions of the Cos1 and Cos2 fits for svdfit: p[1] = 1 and, for j >= 2,
// (1 - cos((j-1)x))/2 or cos((j-1)x).
void pot_fur1_basis(RealVec& p, int np, double x);
void pot_fur2_basis(RealVec& p, int np, double x);
// Model of the Gauss fit for mrqmin_gaussj: the sum over the triples (a, b, w) of
// a e, e = exp(-u^2), u = (x - b)/w, with its derivatives e, 2 a e u / w and
// 2 a e u^2 / w.
void pot_gauss_cb(const RealVec& a, double* y, RealVec& dyda, int ma, double x);

// The POTENTIAL command.
int PotCommand(const InpLine& line);
