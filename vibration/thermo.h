// Ideal-gas thermodynamic functions of one molecule (THERMO STAT): translation and
// rotation treated classically, vibrations as harmonic oscillators or, in the
// msRRHO models, with low frequencies turned partly into free rotors.
#pragma once

struct InpLine;
struct Molecule;

// Writes the contributions of translation, rotation, vibration and the electronic
// state and their totals into the log, at the temperature and pressure of the
// settings or of the keys Temperature and Pressure of cmd. 0 after the report; 1
// for an unknown key or a bad value (logged, "Err"). A molecule without atoms or
// with an unknown model, and data for which a partition function has no value,
// end the run.
int ThermoCalc(Molecule* mol, const InpLine* cmd);
