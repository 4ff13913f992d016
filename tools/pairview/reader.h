// Pairview's readers: the RDF and term tables of a vorn log, and the file of
// additional delta curves.
#pragma once
#include <string>
#include <vector>

// The rows of every RDF table of the log, in log order.
struct RdfPoints {
    std::vector<double> R, Exp, Model, Delta, StDev;
    int Count() const { return static_cast<int>(R.size()); }
};

// The points (r, contribution) of one term table and its legend (molecule name).
struct TermSet {
    std::vector<double> r, c;
    std::string legend;
};

// One curve of the additional-curve file; its ordinates are already multiplied by the
// curve's factor.
struct ExtraDeltaCurve {
    double shift = 0.0;
    double mult = 1.0;
    std::vector<double> x, y;
};

struct PairviewData {
    RdfPoints rdf;
    std::vector<TermSet> terms;
    std::vector<ExtraDeltaCurve> extra;
    // Smallest y x mult + shift of the additional curves, 0 without them.
    double addMin = 0.0;
};

// The line buffer of the readers: a longer line is read in parts.
constexpr int LineBufSize = 400;

// Reads the RDF and term tables. 0; 1 the log cannot be opened or holds no RDF row
// (printed).
int ReadRdfLog(const std::string& path, PairviewData& data);

// Reads the file of additional delta curves. 0; 1 an error (printed).
int ReadAdCurves(const std::string& path, PairviewData& data);
