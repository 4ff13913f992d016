// PRINT KURMINPXYZ and KURMINPINT: an input file for the program KURM written into
// the log, for the user to cut out: isotopes, atoms, coordinate system, force fields
// and an example block of diffraction data.
#pragma once

struct Molecule;

// The input file of the molecule; internal != 0 lists internal coordinates from the
// bond graph (KURMINPINT), else Cartesian ones (KURMINPXYZ).
void PrintKurmInput(Molecule* mol, int internal);
