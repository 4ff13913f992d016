// The electron wavelength and the accelerating voltage, relativistically.
#pragma once

// Accelerating voltage (kV) of electrons of wavelength lambda (Angstrom); a
// wavelength that is not positive, or so far out that no voltage fits, ends the run.
double LambdaToU(double lambda);
// Wavelength (Angstrom) of electrons accelerated by U kV; the inverse of LambdaToU.
double UToLambda(double U);
// Relativistic mass factor m/m0 at U kV.
double RelGamma(double U);
// Speed v/c at U kV; 0 for U <= 0.
double RelBeta(double U);
