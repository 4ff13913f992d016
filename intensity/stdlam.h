// Calibration of the electron wavelength on the curves of a standard molecule: a scan
// over a grid of wavelengths (STANDARD SCANLAM) and a refinement by repeated
// one-dimensional minimisation (STANDARD REFINELAM). The wavelength fixes the s
// scale of a curve; the standard's model sM(s) fits the experimental one best at the
// true wavelength.
#pragma once

struct InpLine;

// What the wavelength objective works on: the curves of the command line, the one
// in hand, and the scale of the model in the objective.
struct StdLamCtx {
    const InpLine* line = nullptr;
    int index = 0;       // the curve in hand: line->ranges[index]
    double k = 1.0;
};

// The objective at wavelength lam of the curve in hand (a function of mnbrak and
// golden): the curve and its standard's grid move to lam, the standard's
// scattering factors and the curve's model sM(s) follow, and the result is
// sum ((E - k M)/sigma)^2 with E and sigma the experimental sM(s) and its deviation
// as they stand. The curve stays at lam. A wavelength that is not positive ends
// the run.
double StdLamCb(void* ctx, double lam);

// STANDARD SCANLAM: every curve of the line moves to the best local minimum of the
// objective over StdScanIter + 1 wavelengths from StdScanLamMin to StdScanLamMax.
// With verbose it logs the minima and the result. Returns 0.
int ScanLam(const InpLine& cmd, int verbose);
// STANDARD REFINELAM: the wavelength of every curve of the line refined by
// bracketing and golden section, with the background recomputed between the
// rounds, up to StdRefLamMaxIter rounds; with verbose the rounds and a final table
// are logged. A curve whose wavelength is not positive ends the run. Returns 0.
int RefineLam(const InpLine& cmd, int verbose);
