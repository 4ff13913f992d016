// One-dimensional minimisation: bracketing of a minimum and golden-section search.
#pragma once

// The objective; ctx is the caller's context, passed through unchanged.
using Obj1dFn = double (*)(void* ctx, double x);

// From two distinct start abscissae *ax, *bx finds ax, bx, cx with bx between the
// others and f(bx) not above f(ax) nor f(cx), and the values there. A function that
// still decreases when the interval has grown 1e20-fold ends the run.
void mnbrak(double* ax, double* bx, double* cx, double* fa, double* fb, double* fc, Obj1dFn f,
            void* ctx);

// Golden-section search in the bracket (ax, bx, cx) to the relative tolerance tol of
// the abscissa; returns the smallest value found and its abscissa in *xmin.
double golden(Obj1dFn f, double* xmin, void* ctx, double ax, double bx, double cx, double tol);
