// The statistics of a Monte-Carlo run: moments of every sampled quantity, the
// convergence test against the previous report, confidence limits from histograms
// and the matrix of linear correlations.
#pragma once
#include <cstddef>
#include <vector>

struct LsqState;

// The samples of a Monte-Carlo run, one entry per cycle in every array, and the
// figures its reports carry from one to the next.
struct McSamples {
    std::vector<double> wrd;                   // smsWRd (GEDSMS)
    std::vector<double> rot;                   // rotWrmsd (ROTCONST)
    std::vector<double> x2;                    // X^2
    std::vector<std::vector<double>> prm;      // per refined group, internal units
    std::vector<std::vector<double>> rotc;     // A, B, C per molecule (MCCalcRotConsts)
    // Per statistic column (refined groups, then the rotational constants).
    std::vector<double> prevMean, prevStd;
    std::vector<int> converged;
};

// Number of histogram bins below which no confidence limits are computed: the bin
// width is the range over the bins minus one.
inline constexpr int McHistBinsMin = 2;

// Writes the report of the first N samples into the log; stores each refined
// group's Monte-Carlo deviation (esd) and bias, the Monte-Carlo covariance in covar
// and the new means, deviations and flags in s. The covariance must exist.
void McStatistics(double wRd0, double rot0, double X20, LsqState* st, int N, McSamples& s);
// The shortest run of at least two bins [lo, hi] of h[0..B-1] (no bin negative)
// whose sum exceeds p * W, the first of equal ones; the whole range when no shorter
// run does. Linear in B.
void McShortestRun(const std::vector<double>& h, double p, double W, int& lo, int& hi);
