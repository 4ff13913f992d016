// Numerical first derivatives by Ridders' polynomial extrapolation.
#pragma once

struct Molecule;

// The differentiated quantity: every argument but x is passed through unchanged.
using DfridrFn = double (*)(int ptype, int group, int qtype, int i, int j, int k, double x, int l,
                            Molecule* mol);

// Derivative of fn by x at x, starting with the step h (not 0). *err holds the
// target error on entry and the error estimate on return; a derivative whose error
// estimate exceeds its magnitude is returned as 0. qtype 3 and 4 (torsion and
// out-of-plane angles in radians) wrap the differences into [-pi, pi].
double dfridr(DfridrFn fn, double* err, int ptype, int group, int qtype, int i, double x, double h,
              int j, int k, int l, Molecule* mol);
