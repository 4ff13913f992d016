// Curves recorded on a calibration standard: their background line from a job set
// up by the curve and the BASE defaults, the R-factor of their sM(s) against the
// standard's model, and the small steps every calibration job takes on them.
#pragma once

struct GedCurve;
struct Molecule;

// R-factor in percent of the curve's experimental sM(s) E against k times its model
// sM(s) M over all its points: weighted, 100 sqrt(sum ((E - k M)/sigma)^2 /
// sum (E/sigma)^2) with sigma the deviation of sM(s); else 100 sqrt(sum (E - k M)^2
// / sum E^2). A curve without points or a zero denominator ends the run, and so
// does a zero deviation or a sum beyond the double range.
double CalcRfactor(int cat, int curve, int weighted, double k);

// The background line of the standard curve cat-curve (from 0), with its t-factor or
// scale refined, by a background job of the curve's model and the BASE defaults;
// the smoothing criterion is the curve's own where it gives one. 0, the job's
// failing result, or 1 (with a log line) when no criterion applies.
int GstdCalcBgl(int cat, int curve);

// A curve whose Std names no standard gets the default standard StdDefType; with
// verbose the log says so.
void StdCheckType(GedCurve& c, int cat, int curve, int verbose);
// The standard of the curve with its scattering factors at the voltage of the
// curve's wavelength. A curve without a standard ends the run.
Molecule& StdAtCurveLam(int cat, int curve);
// Rebuilds the s grid of the standard (StdType code) from the curves as they are.
void StdRebuildGrid(int code);
// Multiplies every s of the curve and of its standard's grid by f: the curve moves
// to another wavelength without leaving its standard's grid.
void StdScaleS(int cat, int curve, double f);
