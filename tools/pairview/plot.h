// Pairview's plot: the scaling of the term sticks and of the delta curves, and the
// gnuplot script with its inline data blocks.
#pragma once
#include <string>
#include <vector>

#include "tools/gnuplot/gnuplot.h"
#include "tools/pairview/options.h"
#include "tools/pairview/reader.h"

// Derived values of the plot.
struct RdfScale {
    double Fmin = 1e100, Fmax = -1e100;    // experimental and model RDF
    double dFmin = 1e100, dFmax = -1e100;  // delta curve
    double margin = 0.0;
    double baseline = 0.0;  // level on which the term sticks stand
    double deltaShift = 0.0;
    double ylo = 0.0, yhi = 0.0;
    double termsFactor = 1.0;
};

// Computes the scale and reports it on standard output.
void ScaleRdf(const PairviewSettings& s, const PairviewData& data, RdfScale& sc);

// The settings lines and the plot line of the script.
void RdfScript(const PairviewSettings& s, const PairviewData& data, const RdfScale& sc,
               std::string& settings, std::string& plotLine);

// The data blocks, in the order of the plot line.
void WriteRdfData(const PairviewSettings& s, const PairviewData& data, const RdfScale& sc,
                  std::string& out);

// Draws the plot through gnuplot; no image may overwrite one of the files read. The
// exit status: 0; 1 an error (printed).
int PlotRdf(const PairviewSettings& s, const PairviewData& data, const std::vector<ReadFile>& reads);
