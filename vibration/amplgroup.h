// Amplitude groups: which vibrational amplitudes a refinement varies together. The
// terms of one molecule grouped by distance intervals of the command line, or the
// terms of all molecules by the peaks of the radial distribution of the model
// sM(s). Only terms whose amplitude group is still 0 get a group.
#pragma once

struct InpLine;
struct Molecule;

// One distance range (Angstrom) and the group of the terms in it.
struct AmplInterval {
    int group = 0;
    double rmin = 0.0;
    double rmax = 0.0;
};

// Bisection comparison: key.rmin holds a distance r; -1 when r < iv.rmin, 1 when
// r > iv.rmax, else 0 (both ends match).
int AmplCmpInterval(const AmplInterval& key, const AmplInterval& iv);
// AUTOGROUP AMPLITUDES: 0; every failure ends the run.
int AutoAmplGroup();
// The terms of one static molecule by the intervals of the line (first integer:
// the first new group; reals: rmin, rmax pairs); bad lines end the run.
void AmplGroupByR(Molecule* mol, const InpLine& line);
// AMPLGROUP mol g0 rmin1 rmax1 ...: 0; every failure ends the run.
int AmplGroup(Molecule* mol, const InpLine& line);

// The commands AUTOGROUP and AMPLGROUP.
int AutoGroupCommand(const InpLine& line);
int AmplGroupCommand(const InpLine& line);
