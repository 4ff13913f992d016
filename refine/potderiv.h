// Derivatives of the Boltzmann weights of a dynamic molecule's pseudoconformers by
// the coefficients of its potential function, for refined potential coefficients.
#pragma once

struct LsqState;
struct Molecule;

// d V / d c_k of the molecule's potential at x (radians): the basis function of
// coefficient k by PotType; 0 for the spline and unknown types. A basis value
// beyond the range of doubles ends the run.
double PotBasis(const Molecule* M, int k, double x);

// For the potential-coefficient group k (from 0): d w_i / d c of every static
// pseudoconformer of each molecule the group's members lie in, into the
// pseudoconformers' derivative entries of the group. One addition moves every
// member, so the derivative sums the members' basis functions; the group keeps
// S_k / Z of its own molecule in its work value. A partition
// sum of 0 (no weights computed) and a Boltzmann factor beyond the doubles end the
// run.
void MinWeightDeriv(LsqState* st, int k);
