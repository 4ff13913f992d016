// Text graphs (pseudographs) in the log: up to three point series on a grid of
// Wplot + 1 columns and Hplot + 1 rows, the PLOT SMS graphs of the curves and the
// PLOT POTENTIAL graph of a potential function.
#pragma once

struct Molecule;

// One point series; n 0 (or null arrays) means the series is absent.
struct PlotSeries {
    int n = 0;
    const double* x = nullptr;
    const double* y = nullptr;
};

// Draws the series into one framed graph in the log, series 1 as '#', 2 as '*' and
// 3 as '@' (the first wins a shared cell). Values that all coincide on an axis are
// drawn on its middle column or row. 0 drawn; 1 nothing written, since there are no
// points or their spread leaves the double range.
int PlotText(const PlotSeries& s1, const PlotSeries& s2, const PlotSeries& s3);

// PLOT SMS: one graph of the experimental sM(s) of every curve with points (a flat
// curve, as before any background, on the middle row). A curve whose values spread
// beyond the double range ends the run.
void PlotSmsCurves();
// PLOT POTENTIAL: the input curve of the molecule's potential ('#') over Wplot points
// of the model function between its smallest and largest x ('*'); nothing for a
// molecule without an input curve. A graph without a finite scale ends the run.
void PlotMolPotential(const Molecule& mol);
