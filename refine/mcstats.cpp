// The statistics report of a Monte-Carlo run.
#include "refine/mcstats.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "numerics/angles.h"
#include "numerics/digest.h"
#include "numerics/machar.h"
#include "refine/lsqstate.h"
#include "refine/minloop.h"
#include "refine/minstats.h"
#include "refine/prmvec.h"

namespace {
// Probabilities of the confidence limits: one, two and three standard deviations of
// a normal distribution.
constexpr double ConfP[3] = {0.683, 0.954, 0.9973};

struct Moments {
    double min = 0.0, max = 0.0, mean = 0.0, sd = 0.0, skew = 0.0, kurt = 0.0;
};

Moments Stats(const double* x, const double* w, int n)
{
    Moments m;
    int count = 0;
    SampleStats(x, w, n, m.min, m.max, m.mean, m.sd, m.skew, m.kurt, count);
    return m;
}

std::string Rule(int n)
{
    return std::string(static_cast<std::size_t>(n), '-') + "\n";
}

// Label and print factor of a refined group.
const char* GroupLabel(int type, double& f)
{
    f = 1.0;
    if (type == PrmDihedral) {
        f = DegPerRad;
        return "Torsion";
    }
    if (type == PrmAngle) {
        f = DegPerRad;
        return "Angle";
    }
    const char* l = PrmTypeLabel(static_cast<unsigned>(type));
    return l ? l : "";
}

// Both thresholds, absolute and relative, for mean and deviation.
int Converged(double m, double s, double pm, double ps, double absM, double relM, double absS, double relS)
{
    const double eps2 = 2.0 * MathInfo.eps;
    if (!(std::fabs(ps - s) <= absS)) return 0;
    if (!(std::fabs(pm - m) <= absM)) return 0;
    if (!(std::fabs(pm) <= eps2 || std::fabs((pm - m) / pm) <= relM)) return 0;
    if (!(std::fabs(ps) <= eps2 || std::fabs((ps - s) / ps) <= relS)) return 0;
    return 1;
}

// The weights exp(-c (X2_i - X2_min)), c = dof / mean X^2, formed as
// dof ((X2_i - X2_min) / mean): every X^2 is at least 0, so the quotient is at most
// the sample count and nothing overflows. All 1 when the mean is 0 (every X^2 is 0).
std::vector<double> Weights(const std::vector<double>& x2, int N, int dof)
{
    std::vector<double> w(static_cast<std::size_t>(N), 1.0);
    if (N == 0) return w;
    const Moments m = Stats(x2.data(), nullptr, N);
    if (!(m.mean > 0.0)) return w;
    const double d = dof > 0 ? dof : 1;
    for (int i = 0; i < N; i++) {
        const double e = x2[static_cast<std::size_t>(i)] - m.min;
        w[static_cast<std::size_t>(i)] = std::exp(-d * (e / m.mean));
    }
    return w;
}

struct Limits {
    double lo = 0.0, hi = 0.0;
};

// Confidence limits of one column for the three probabilities.
void ConfLimits(const double* x, const double* w, int N, int B, double W, Limits out[3])
{
    double mn = MathInfo.xmax, mx = -MathInfo.xmax;
    for (int i = 0; i < N; i++) {
        if (!std::isfinite(x[i])) continue;
        mn = std::fmin(mn, x[i]);
        mx = std::fmax(mx, x[i]);
    }
    // Halves first: the range of two values near the largest double would overflow.
    // A range beyond a quarter of the largest double has no histogram.
    if (N == 0 || mn > mx) return;
    const double half = 0.5 * mx - 0.5 * mn;
    if (half > 0.25 * MathInfo.xmax) return;
    const double d = half / (0.5 * (B - 1));
    // Samples that do not spread over a bin have no shorter run than their own
    // range: every probability's limits are its ends (the value itself at both
    // ends when every sample is the same).
    if (!(d >= MathInfo.eps)) {
        for (int k = 0; k < 3; k++) {
            out[k].lo = mn;
            out[k].hi = mx;
        }
        return;
    }
    std::vector<double> h(static_cast<std::size_t>(B), 0.0);
    for (int i = 0; i < N; i++) {
        if (!std::isfinite(x[i])) continue;
        auto b = static_cast<long>(std::floor((x[i] - mn) / d));
        if (b < 0) b = 0;
        if (b > B - 1) b = B - 1;
        h[static_cast<std::size_t>(b)] += w ? w[i] : 1.0;
    }
    for (int k = 0; k < 3; k++) {
        int lo = 0, hi = 0;
        McShortestRun(h, ConfP[k], W, lo, hi);
        out[k].lo = lo * d + mn;
        out[k].hi = hi * d + mn;
    }
}

std::string Num(const char* fmt, double v)
{
    char b[64];
    std::snprintf(b, sizeof b, fmt, v);
    return b;
}
} // namespace

void McShortestRun(const std::vector<double>& h, double p, double W, int& lo, int& hi)
{
    const int B = static_cast<int>(h.size());
    lo = 0;
    hi = B > 0 ? B - 1 : 0;
    const double target = p * W;
    // A window [a, e) slides over the bins. The bins are not negative, so the first
    // end b of a run from a that passes the target never moves left as a grows: each
    // bin enters and leaves the window once. The window's sum is compensated
    // (Neumaier), so that bins leaving it do not add up rounding; counts are
    // whole numbers and add exactly.
    double sum = 0.0, carry = 0.0;
    const auto add = [&sum, &carry](double v) {
        const double t = sum + v;
        carry += std::fabs(sum) >= std::fabs(v) ? (sum - t) + v : (v - t) + sum;
        sum = t;
    };
    int e = 0;
    for (int a = 0; a + 1 < B; a++) {
        // A run has two ends: at least two bins.
        while (e < B && (e < a + 2 || !(sum + carry > target))) add(h[static_cast<std::size_t>(e++)]);
        // No run from a passes the target, and none from a later bin can.
        if (e < a + 2 || !(sum + carry > target)) break;
        // Only a strictly shorter run replaces the best: of equal ones the first wins.
        if (e - 1 - a < hi - lo) {
            lo = a;
            hi = e - 1;
        }
        add(-h[static_cast<std::size_t>(a)]);
    }
}

void McStatistics(double wRd0, double rot0, double X20, LsqState* st, int N, McSamples& s)
{
    const int n = st->groupCount();
    const int nmol = Cfg.MCCalcRotConsts != 0 ? static_cast<int>(s.rotc.size() / 3) : 0;
    const int cols = n + 3 * nmol;
    if (static_cast<int>(s.prevMean.size()) < cols) {
        s.prevMean.resize(static_cast<std::size_t>(cols), 0.0);
        s.prevStd.resize(static_cast<std::size_t>(cols), 0.0);
        s.converged.resize(static_cast<std::size_t>(cols), 0);
    }
    const bool weighted = Cfg.MCWeightedStats != 0;
    std::vector<double> hashMean, hashStd;
    LogMsg("Sample size = %d\n", N);
    if (Cfg.PrintMCPrmHash != 0) {
        hashMean.push_back(N);
        hashStd.push_back(N);
    }
    if (weighted) LogPrint("Weighted statistics are used!\n");
    LogPrint("Parameters:\n");
    LogPrint(Rule(99).c_str());
    LogPrint(" Group    Type        Min           Max           Mean          Bias      St.Dev.   Skew.    Kurt. \n");
    LogPrint(Rule(99).c_str());

    const auto fit = [&](const char* fmt, const std::vector<double>& x, double ref) {
        const Moments m = Stats(x.data(), nullptr, N);
        LogMsg(fmt, m.min, m.max, m.mean, m.mean - ref, m.sd, m.skew, m.kurt);
        if (Cfg.PrintMCPrmHash != 0) {
            hashMean.push_back(m.mean);
            hashStd.push_back(m.sd);
        }
    };
    if (st->funcs & FuncGedSms) fit("             wRd % .6e % .6e % .6e % .6e % .1e % .1e % .1e\n", s.wrd, wRd0);
    if (st->funcs & FuncRotConst) fit("        RotWRMSD % .6e % .6e % .6e % .6e % .1e % .1e % .1e\n", s.rot, rot0);
    fit("              X2 % .6e % .6e % .6e % .6e % .1e % .1e % .1e\n", s.x2, X20);

    std::vector<double> w;
    if (weighted) w = Weights(s.x2, N, st->mcDof);
    const double* wp = weighted ? w.data() : nullptr;

    std::vector<double> means(static_cast<std::size_t>(cols), 0.0), sds(static_cast<std::size_t>(cols), 0.0);
    // One column's moments, its convergence against the previous statistics, and the
    // record of both for the next ones.
    auto column = [&](std::size_t c, const double* x, double meanAbs, double meanRel, double sdAbs, double sdRel) {
        const Moments m = Stats(x, wp, N);
        s.converged[c] = Converged(m.mean, m.sd, s.prevMean[c], s.prevStd[c], meanAbs, meanRel, sdAbs, sdRel);
        s.prevMean[c] = m.mean;
        s.prevStd[c] = m.sd;
        means[c] = m.mean;
        sds[c] = m.sd;
        return m;
    };
    for (int k = 0; k < n; k++) {
        const auto ku = static_cast<std::size_t>(k);
        MinPrm& p = st->groups[ku];
        const Moments m = column(ku, s.prm[ku].data(), Cfg.MCMeanConvAbsThr, Cfg.MCMeanConvRelThr,
                                 Cfg.MCStdevConvAbsThr, Cfg.MCStdevConvRelThr);
        p.esd = m.sd;
        double bias = m.mean - MinPrmValue(p);
        if (p.type == PrmDihedral) bias = MinWrapAngle(bias);
        p.bias = bias;
        double f = 1.0;
        const char* label = GroupLabel(p.type, f);
        LogMsg("%6ld %9s % .6e % .6e % .6e % .6e % .1e % .1e % .1e %s\n", static_cast<long>(p.group), label, m.min * f,
               m.max * f, m.mean * f, bias * f, m.sd * f, m.skew, m.kurt, s.converged[ku] ? "Converged!" : " ");
        if (Cfg.PrintMCPrmHash != 0) {
            hashMean.push_back(m.mean);
            hashStd.push_back(m.sd);
        }
    }
    for (int r = 0; r < 3 * nmol; r++) {
        const auto c = static_cast<std::size_t>(n + r);
        const Moments m = column(c, s.rotc[static_cast<std::size_t>(r)].data(), Cfg.MCMeanRotConvAbsThr,
                                 Cfg.MCMeanRotConvRelThr, Cfg.MCStdevRotConvAbsThr, Cfg.MCStdevRotConvRelThr);
        const Molecule& mol = MolList[static_cast<std::size_t>(r / 3)];
        const RotConstAxis* axes[3] = {&mol.rot.rotA, &mol.rot.rotB, &mol.rot.rotC};
        const double bias = m.mean - axes[r % 3]->model;
        char label[32];
        std::snprintf(label, sizeof label, "mol%d:%c", r / 3 + 1, "ABC"[r % 3]);
        LogMsg("       %9s % .6e % .6e % .6e % .6e % .1e % .1e % .1e %s\n", label, m.min, m.max, m.mean, bias, m.sd,
               m.skew, m.kurt, s.converged[c] ? "Converged!" : " ");
    }
    LogPrint(Rule(99).c_str());
    if (N != 0 && !weighted) {
        LogMsg("Standard deviation for skewness: %e\n", std::sqrt(6.0 / N));
        LogMsg("Standard deviation for kurtosis: %e\n", std::sqrt(24.0 / N));
    }
    for (int i = 0; i < nmol; i++) LogMsg("mol%d=%s\n", i + 1, MolList[static_cast<std::size_t>(i)].name.c_str());
    if (Cfg.PrintMCPrmHash != 0) {
        char sha[Sha1TextSize];
        sha1_doubles_eps(hashMean.data(), static_cast<int>(hashMean.size()), sha, Cfg.HashEpsMCMean);
        LogMsg("MC mean values: sha1=%s (eps=%e)\n", sha, Cfg.HashEpsMCMean);
        sha1_doubles_eps(hashStd.data(), static_cast<int>(hashStd.size()), sha, Cfg.HashEpsMCStdev);
        LogMsg("MC stdev values: sha1=%s (eps=%e)\n", sha, Cfg.HashEpsMCStdev);
    }

    // Confidence limits: a histogram needs at least two bins for a bin width.
    const int B = Cfg.MCHistBins;
    if (B >= McHistBinsMin) {
        double W = N;
        if (weighted) {
            W = 0.0;
            for (double x : w) W += x;
        }
        std::vector<std::array<Limits, 3>> lim(static_cast<std::size_t>(cols));
        for (int c = 0; c < cols; c++) {
            const std::vector<double>& x = c < n ? s.prm[static_cast<std::size_t>(c)] : s.rotc[static_cast<std::size_t>(c - n)];
            ConfLimits(x.data(), wp, N, B, W, lim[static_cast<std::size_t>(c)].data());
        }
        for (int k = 0; k < 3; k++) {
            LogPrint("\n");
            LogMsg("Confidence limits based on direct integration of distributions for P=%.2f%% (Nbins=%d):\n",
                   100.0 * ConfP[k], B);
            LogPrint(Rule(85).c_str());
            LogMsg(" Group     Type                 Range                  Delta      Delta/2  %dxSt.Dev \n", k + 1);
            LogPrint(Rule(85).c_str());
            for (int c = 0; c < cols; c++) {
                const Limits& l = lim[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
                if (c < n) {
                    const MinPrm& p = st->groups[static_cast<std::size_t>(c)];
                    const double f = (p.type == PrmAngle || p.type == PrmDihedral) ? DegPerRad : 1.0;
                    const char* label = PrmTypeLabel(static_cast<unsigned>(p.type));
                    LogMsg("%6ld %9s   % .6e -- % .6e  % .6e % .1e % .1e\n", static_cast<long>(p.group),
                           label ? label : "", l.lo * f, l.hi * f, (l.hi - l.lo) * f, (l.hi - l.lo) * f / 2.0,
                           (k + 1) * sds[static_cast<std::size_t>(c)] * f);
                } else {
                    const int r = c - n;
                    char label[32];
                    std::snprintf(label, sizeof label, "mol%d:%s", r / 3 + 1, r % 3 == 0 ? "A" : r % 3 == 1 ? "B" : "C");
                    LogMsg("       %9s   % .6e -- % .6e  % .6e % .1e % .1e\n", label, l.lo, l.hi, l.hi - l.lo,
                           (l.hi - l.lo) / 2.0, (k + 1) * sds[static_cast<std::size_t>(c)]);
                }
            }
            LogPrint(Rule(85).c_str());
        }
    }

    // Correlations of the refined groups, unweighted sums about the means above; a
    // group without spread correlates with nothing.
    if (st->covar.empty() || st->covar.rows() < n) Fatal("Covar is not initialized!");
    std::vector<std::vector<double>> R(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++) {
            const auto iu = static_cast<std::size_t>(i), ju = static_cast<std::size_t>(j);
            double sxy = 0.0, sxx = 0.0, syy = 0.0;
            for (int t = 0; t < N; t++) {
                const double dx = s.prm[iu][static_cast<std::size_t>(t)] - means[iu];
                const double dy = s.prm[ju][static_cast<std::size_t>(t)] - means[ju];
                sxy += dx * dy;
                sxx += dx * dx;
                syy += dy * dy;
            }
            const double q = std::sqrt(sxx * syy);
            R[iu][ju] = R[ju][iu] = q > MathInfo.xmin ? sxy / q : 0.0;
        }
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) {
            const auto iu = static_cast<std::size_t>(i - 1), ju = static_cast<std::size_t>(j - 1);
            st->covar[i][j] = i == j ? sds[iu] * sds[iu] : R[iu][ju] * sds[iu] * sds[ju];
        }
    LogPrint("\n");
    LogPrint("Matrix of linear correlations:\n");
    LogPrint(Rule(77).c_str());
    for (int first = 0; first < n; first += 8) {
        if (first > 0) LogPrint("\n");
        for (int i = first; i < n; i++) {
            for (int j = first; j < first + 8 && j <= i; j++)
                LogPrint(Num("% 1.4f", R[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]).c_str());
            LogPrint("\n");
        }
    }
    LogPrint(Rule(77).c_str());

    bool large = false;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++) large = large || std::fabs(R[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]) > 0.5;
    if (!large) return;
    LogPrint("\n");
    LogPrint("Large linear correlations:\n");
    LogPrint(Rule(93).c_str());
    LogPrint("       >0.5      |        >0.6       |       >0.7       |       >0.8      |       >0.9       \n");
    LogPrint(Rule(93).c_str());
    // The shared list wants the lower triangle 1-based; its cells go one by one.
    RealMat L = dmatrix1(n, n);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++) L[i + 1][j + 1] = R[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    MinLargeCorrelationRows(*st, L, true);
    LogPrint((std::string(93, '-') + " \n").c_str());
}
