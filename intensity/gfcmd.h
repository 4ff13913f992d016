// The GF command: scattering factors of one molecule for one electron energy.
#pragma once

struct InpLine;
struct Molecule;

// Units of the value of GF.
enum GfUnit { GfUnitLambda = 1, GfUnitVoltage = 2 };

// Rebuilds the molecule's scattering block for the wavelength (kind 1, Angstrom) or
// the accelerating voltage (kind 2, kV) value: a new grid, Iat and the g-functions
// by the methods of the settings, checked. verbose writes the progress lines and
// the beam's figures. Failures end the run; returns 0.
int MolCalcScatFac(Molecule* mol, int kind, int verbose, double value);

// GF mol AUTO value [Units=A|kV].
int GfCommand(const InpLine& line);
