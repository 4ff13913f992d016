// Atomic scattering factors of a molecule: the atomic intensity Iat and the
// g-functions of its pairs of element kinds on its s grid, by the elastic and
// inelastic methods of the settings EDElScatFacMethod and EDInelScatFacMethod.
#pragma once

struct Molecule;

// Elastic methods (EDElScatFacMethod).
enum ElScatMethod {
    ElMethodPwTab1 = 1,       // partial-wave set 1: modulus F and phase eta
    ElMethodPwTab2 = 2,       // partial-wave set 2
    ElMethodBorn1Pot1 = 3,    // first Born approximation, screened Coulomb potential
    ElMethodBorn1Pot1C1 = 4,  // the same with the correction term
    ElMethodBorn1Tab1 = 5,    // first Born approximation, five-Gaussian table
    ElMethodBorn1Tab1C1 = 6,  // the same with the correction term
};
// Inelastic methods (EDInelScatFacMethod).
enum InelScatMethod {
    InelMethodNone = 0,
    InelMethodMorseTab1 = 1,  // incoherent function S of partial-wave set 1
    InelMethodMorseTab2 = 2,  // incoherent function S of partial-wave set 2
};

// Fills Iat and the g-functions of the molecule's grid for the methods at U kV,
// unless the block already holds them for the same methods and a voltage within
// eps; marks the block ready. The grid and the records must exist. Every failure
// ends the run; returns 0.
int ElScatCalc(Molecule& mol, int elMethod, int inelMethod, double U);
// The three families of methods; each ends the run on a voltage or an element it
// has no data for. Return 0.
int ElScatPw(Molecule& mol, int elMethod, int inelMethod, double U);
int ElScatBorn1Pot1(Molecule& mol, int elMethod, int inelMethod, double U);
int ElScatBorn1Tab1(Molecule& mol, int elMethod, int inelMethod, double U);
