// The statistics block of a structure refinement.
#include "refine/minstats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "intensity/curves.h"
#include "molecule/molprm.h"
#include "numerics/angles.h"
#include "numerics/digest.h"
#include "numerics/distrib.h"
#include "numerics/divcheck.h"
#include "numerics/machar.h"
#include "refine/contrib.h"
#include "refine/lsqengine.h"
#include "refine/lsqstate.h"
#include "refine/mincalc.h"
#include "refine/prmvec.h"

namespace {
// Columns of one block of the correlation matrix.
constexpr int CorrBlockCols = 8;
// Probability of the error ellipsoid.
constexpr double EllipsoidP = 0.99;

// True for angle and dihedral groups. Their values and errors are held in radians and converted to
// degrees only for printing.
bool Angular(int type)
{
    return type == PrmAngle || type == PrmDihedral;
}

// Prints one row per group, with grad indexed from 1 like the groups. Each error is PrintEsdFactor
// times the group's ESD. For example, a factor of 3, an ESD of 0.01 and a value of 2.0 give an
// error of 0.03 and a relative error of 1.5%.
void ParametersTable(const LsqState& st, const RealVec& grad)
{
    LogPrint("\n");
    LogPrint("Refined parameters:\n");
    LogMsg("Errors are %f times least-squares standard deviations.\n", Cfg.PrintEsdFactor);
    const std::string rule(86, '-');
    LogPrint((rule + "\n").c_str());
    LogPrint(" Group      Type       Old value        Refined value    Error   Rel.err,%   d(X^2)/dP\n");
    LogPrint((rule + "\n").c_str());
    for (int k = 1; k <= st.groupCount(); k++) {
        const MinPrm& p = st.groups[static_cast<std::size_t>(k - 1)];
        const char* label = MinPrmTypeLabel(p.type);
        // Correlation groups and types from PrmLambda upward have no row in this table. Meeting
        // one here, or a type with no label, ends the run.
        if (!label || p.type == PrmCorr || p.type >= PrmLambda) Fatal(Msg("Unknown parameter type '%d'", p.type));
        char text[32];
        // A trailing "+" marks a group with linked members; a blank marks a group with none.
        std::snprintf(text, sizeof text, "%s%s", label, p.links.empty() ? " " : "+");
        double start = p.startValue, cur = MinPrmValue(p), err = Cfg.PrintEsdFactor * p.esd;
        // The ratio is taken before the conversion to degrees, which leaves it unchanged. For a
        // value within eps of zero, the absolute error is printed in place of a percentage to
        // avoid dividing by almost nothing.
        const double rel = std::fabs(cur) > MathInfo.eps ? std::fabs(err / cur) * 100.0 : err;
        if (Angular(p.type)) {
            start *= DegPerRad;
            cur *= DegPerRad;
            err *= DegPerRad;
        }
        LogMsg("%6ld %9s  % .10e  % .10e  %.1e  %.1e     % .1e\n", static_cast<long>(p.group), text, start, cur, err,
               rel, grad[k]);
    }
    LogPrint((rule + "\n").c_str());
}

// Counts the functional bits set in funcs. The contribution tables are printed only when this is
// above one.
int FuncCount(std::uint32_t funcs)
{
    int n = 0;
    for (int f = 0; f < FuncKinds; f++) n += (funcs & FuncBits[f]) ? 1 : 0;
    return n;
}

// The tables of the shares of the functionals in each group: W1 from curvature and
// gradient, W2 from curvature alone.
void ContributionTable(const LsqState& st, bool w1)
{
    // Names, Titles, alpha and grad all follow the index order of FuncBits, so index f means the
    // same functional in each.
    static const char* const Names[FuncKinds] = {" GEDSMS", " ROTCONST", " REGPRM", " RESTRGEOM"};
    static const char* const Titles[FuncKinds] = {"   GEDSMS  ", "  ROTCONST ", "   REGPRM  ", " RESTRGEOM "};
    const RealMat* alpha[FuncKinds] = {&st.alphaGed, &st.alphaRot, &st.alphaReg, &st.alphaRestr};
    const RealVec* grad[FuncKinds] = {&st.gradGed, &st.gradRot, &st.gradReg, &st.gradRestr};
    // Only functionals that are both active and set in this mask are listed, and only they count
    // towards X below.
    const auto exclude = static_cast<std::uint32_t>(Cfg.MinSigmaExcludeFunc);
    LogPrint("\n");
    LogPrint(w1 ? "Contributions (W1) of functionals to parameters.\n" : "Contributions (W2) of functionals to parameters.\n");
    LogMsg("Errors are %f times least-squares standard deviations.\n", Cfg.PrintEsdFactor);
    std::string line = "ExpErrors are calculated by excluding functionals:";
    for (int f = 0; f < FuncKinds; f++)
        if ((st.funcs & FuncBits[f]) && (exclude & FuncBits[f])) line += Names[f];
    LogPrint((line + "\n").c_str());
    const std::string rule(85, '-');
    LogPrint((rule + "\n").c_str());
    line = "  Group   ";
    for (int f = 0; f < FuncKinds; f++)
        if (st.funcs & FuncBits[f]) line += Titles[f];
    LogPrint((line + "  Error   ExpError\n").c_str());
    LogPrint((rule + "\n").c_str());
    char cell[64];
    for (int k = 1; k <= st.groupCount(); k++) {
        const MinPrm& p = st.groups[static_cast<std::size_t>(k - 1)];
        // For group k, a holds each active functional's diagonal curvature and b its gradient. An
        // empty matrix or vector leaves 0. A sums all the curvatures; X sums those of the excluded
        // functionals.
        double a[FuncKinds] = {0.0, 0.0, 0.0, 0.0}, b[FuncKinds] = {0.0, 0.0, 0.0, 0.0};
        double A = 0.0, X = 0.0;
        for (int f = 0; f < FuncKinds; f++) {
            if (!(st.funcs & FuncBits[f])) continue;
            if (!alpha[f]->empty()) a[f] = (*alpha[f])[k][k];
            if (!grad[f]->empty()) b[f] = (*grad[f])[k];
            A += a[f];
            if (exclude & FuncBits[f]) X += a[f];
        }
        std::snprintf(cell, sizeof cell, "%6ld  ", static_cast<long>(p.group));
        line = cell;
        double share[FuncKinds] = {0.0, 0.0, 0.0, 0.0};
        if (w1) {
            // W1 shares come from both curvature and gradient, computed in MinW1Shares.
            MinW1Shares(st.funcs, a, b, share);
        } else if (A > 0.0) {
            for (int f = 0; f < FuncKinds; f++) share[f] = a[f] / A;
        } else {
            // With no curvature at all, the row ends with this notice and the group's shares and
            // errors are skipped.
            LogPrint((line + "a2tot is zero!\n").c_str());
            continue;
        }
        for (int f = 0; f < FuncKinds; f++)
            if (st.funcs & FuncBits[f]) {
                std::snprintf(cell, sizeof cell, "%11.4f", share[f]);
                line += cell;
            }
        double err = Cfg.PrintEsdFactor * p.esd;
        // This is the error if the excluded functionals' curvature were gone. For example, A = 4
        // and X = 3 give err / sqrt(0.25) = 2 err. When A is zero, or every functional is excluded
        // (X = A), err is kept as it is.
        double expErr = A > 0.0 && X < A ? err / std::sqrt(1.0 - X / A) : err;
        if (Angular(p.type)) {
            err *= DegPerRad;
            expErr *= DegPerRad;
        }
        std::snprintf(cell, sizeof cell, "   %.1e  %.1e\n", err, expErr);
        LogPrint((line + cell).c_str());
    }
    LogPrint((rule + "\n").c_str());
}

// Groups (1-based flags) that the data do not determine: an ESD of zero, or a
// direction that the last solver step dropped, so that the singular vectors it kept
// hold no more of the group than the relative cut-off SVDTol (as the sum of their
// squared components). Their covariances are rounding, whose quotients can lie far
// outside [-1, 1]; they have no correlation with any group.
std::vector<char> UndeterminedGroups(const LsqState& st, const RealMat& C)
{
    const int n = st.groupCount();
    std::vector<char> undetermined(static_cast<std::size_t>(n) + 1, 0);
    // The singular vectors are used only when both SVD arrays cover all n groups. Otherwise only
    // the ESD test applies.
    const bool svd = static_cast<int>(st.svdV.size()) >= n && static_cast<int>(st.svdInvW.size()) >= n;
    for (int i = 1; i <= n; i++) {
        // Written as a negation so that a NaN diagonal also counts as undetermined.
        bool none = !(C[i][i] > 0.0);
        if (svd && !none) {
            const std::vector<double>& row = st.svdV[static_cast<std::size_t>(i - 1)];
            double kept = 0.0;
            for (int k = 0; k < n; k++)
                if (st.svdInvW[static_cast<std::size_t>(k)] < MathInfo.xmax)
                    kept += row[static_cast<std::size_t>(k)] * row[static_cast<std::size_t>(k)];
            none = kept <= Cfg.SVDTol;
        }
        undetermined[static_cast<std::size_t>(i)] = none ? 1 : 0;
    }
    return undetermined;
}

// The correlation of groups i and j (1-based) from the covariance C; 0 for a group
// the data do not determine.
double Correlation(const RealMat& C, const std::vector<char>& undetermined, int i, int j)
{
    if (undetermined[static_cast<std::size_t>(i)] || undetermined[static_cast<std::size_t>(j)]) return 0.0;
    // Below xmin the quotient could overflow, so such a pair reports no correlation.
    const double q = SqrtProduct(C[i][i], C[j][j]);
    if (!(q > MathInfo.xmin)) return 0.0;
    // Rounding can carry a quotient of two determined groups a hair past 1.
    return std::clamp(C[i][j] / q, -1.0, 1.0);
}

// Prints the lower triangle of the correlations R, diagonal included.
void Correlations(const LsqState& st, const RealMat& R)
{
    const int n = st.groupCount();
    LogPrint("\n");
    LogPrint("Matrix of correlations:\n");
    const std::string rule(77, '-');
    LogPrint((rule + "\n").c_str());
    // The columns come in blocks of at most eight. Each block prints rows from its first column
    // down to n, with each row cut at the diagonal. For example, n = 10 gives a block of columns
    // 1–8 (rows 1–10) and a block of columns 9–10 (rows 9–10). When n is 0, width is 0 and no
    // block is printed.
    const int width = std::min(n, CorrBlockCols);
    for (int first = 1; width > 0 && first <= n; first += width) {
        if (first > 1) LogPrint("\n");
        const int last = std::min(n, first + width - 1);
        for (int i = first; i <= n; i++) {
            std::string line;
            for (int j = first; j <= last && j <= i; j++) {
                char cell[32];
                std::snprintf(cell, sizeof cell, "% 1.4f", R[i][j]);
                line += cell;
            }
            LogPrint((line + "\n").c_str());
        }
    }
    LogPrint((rule + "\n").c_str());
}

void LargeCorrelations(const LsqState& st, RealMat& R)
{
    const int n = st.groupCount();
    bool any = false;
    for (int i = 1; i <= n; i++)
        for (int j = 1; j < i; j++) any = any || std::fabs(R[i][j]) > 0.5;
    if (!any) return;
    LogPrint("\n");
    LogPrint("Large correlations:\n");
    const std::string rule(94, '-');
    LogPrint((rule + "\n").c_str());
    LogPrint("       >0.5      |        >0.6       |       >0.7       |       >0.8      |       >0.9       \n");
    LogPrint((rule + "\n").c_str());
    // This clears R while it writes the rows.
    MinLargeCorrelationRows(st, R);
    LogPrint((rule + "\n").c_str());
}

void Ellipsoid(const LsqState& st)
{
    const int n = st.groupCount();
    // c is the square root of the 0.99 chi-square quantile for n degrees of freedom. Each axis is
    // c times the inverse singular value of its direction.
    const double c = std::sqrt(chi2_quantile(n, EllipsoidP));
    LogPrint("\n");
    LogPrint("X^2 (hyper)ellipsoid (axes vectors) for p=99.0%\n");
    const std::string rule(78, '-');
    LogPrint((rule + "\n").c_str());
    LogPrint("   NN   |    Length    |  Vector components --->                              \n");
    LogPrint((rule + "\n").c_str());
    for (int p = 1; p <= n; p++) {
        char cell[64];
        // Row p lists column p - 1 of svdV, which is the direction of that axis.
        std::snprintf(cell, sizeof cell, " %4lu", static_cast<unsigned long>(p));
        std::string line = cell;
        // A null direction (w = 0) has 1/w at the largest double: its axis is endless,
        // and so printed, where the product would overflow.
        const double invW = st.svdInvW[static_cast<std::size_t>(p - 1)];
        // The comparison is arranged so that the test itself cannot overflow.
        const double length = invW <= std::numeric_limits<double>::max() / c
                                  ? c * invW
                                  : std::numeric_limits<double>::infinity();
        std::snprintf(cell, sizeof cell, "   %1.5e  :", length);
        line += cell;
        for (int m = 0; m < n; m++) {
            std::snprintf(cell, sizeof cell, "% 1.6f", st.svdV[static_cast<std::size_t>(m)][static_cast<std::size_t>(p - 1)]);
            line += cell;
            // With six or more groups, the components wrap after every fifth. The continuation is
            // indented 23 columns to sit under the first component.
            if (n >= 6 && (m + 1) % 5 == 0) line += "\n" + std::string(23, ' ');
        }
        LogPrint((line + "\n").c_str());
    }
    LogPrint((rule + "\n").c_str());
}
} // namespace

// Each pass takes the largest remaining magnitude below the diagonal and then sets it to zero. The
// loop therefore runs at most once per non-zero entry. Entries up to 0.5 are consumed without
// being printed.
void MinLargeCorrelationRows(const LsqState& st, RealMat& R, bool cellWise)
{
    const int n = st.groupCount();
    for (;;) {
        int bi = 0, bj = 0;
        double best = 0.0;
        for (int i = 1; i <= n; i++)
            for (int j = 1; j < i; j++)
                if (std::fabs(R[i][j]) > best) {
                    best = std::fabs(R[i][j]);
                    bi = i;
                    bj = j;
                }
        // Nothing non-zero is left below the diagonal.
        if (best == 0.0) break;
        // The class is the number of thresholds the value exceeds. For example, 0.83 gives 4, so
        // the cell is repeated four times and its last copy falls under the ">0.8" column.
        const int cls = best > 0.9 ? 5 : best > 0.8 ? 4 : best > 0.7 ? 3 : best > 0.6 ? 2 : best > 0.5 ? 1 : 0;
        if (cls > 0) {
            char cell[64];
            std::snprintf(cell, sizeof cell, "[%3ld:%3ld]->% 1.3f ",
                          static_cast<long>(st.groups[static_cast<std::size_t>(bi - 1)].group),
                          static_cast<long>(st.groups[static_cast<std::size_t>(bj - 1)].group), R[bi][bj]);
            if (cellWise) {
                for (int c = 0; c < cls; c++) LogPrint(cell);
                LogPrint("\n");
            } else {
                std::string line;
                for (int c = 0; c < cls; c++) line += cell;
                LogPrint((line + "\n").c_str());
            }
        }
        // Without this the same entry would be found again and the loop would never end.
        R[bi][bj] = 0.0;
    }
}

void MinPrintCorrelations(const LsqState& st, const RealMat& C)
{
    const int n = st.groupCount();
    const std::vector<char> undetermined = UndeterminedGroups(st, C);
    // Correlations, lower triangle with the diagonal.
    RealMat R = dmatrix1(n > 0 ? n : 1, n > 0 ? n : 1);
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= i; j++) R[i][j] = Correlation(C, undetermined, i, j);
    Correlations(st, R);
    // Both sums run strictly below the diagonal, so the 1s on the diagonal add nothing.
    double sumAbs = 0.0, sumSq = 0.0;
    for (int i = 1; i <= n; i++)
        for (int j = 1; j < i; j++) {
            sumAbs += std::fabs(R[i][j]);
            sumSq += R[i][j] * R[i][j];
        }
    LogMsg("Sum of non-diagonal absolute values: %1.3f\n", sumAbs);
    LogMsg("Sum of non-diagonal squared values: %1.3f\n", sumSq);
    LargeCorrelations(st, R);
}

void MinRestrSummary(const LsqState& st, bool withEsd)
{
    // The labels follow the category order of the restr arrays.
    static const char* const labels[RestrCategories] = {
        "Total (Angstroms/radians):", "Distances (Angstroms):", "Angles (degrees):",
        "Torsions (degrees):",        "Out-of-plane (degrees):", "All angles (degrees):",
    };
    // The one-space difference in indentation sets the final summary one level deeper than the
    // initial one.
    LogPrint(withEsd ? "  Restraining geometrical parameters:\n" : " Restraining geometrical parameters:\n");
    for (int c = 0; c < RestrCategories; c++) {
        const auto i = static_cast<std::size_t>(c);
        // Categories from index 2 onward are angles and are converted to degrees. Total and
        // distances are printed unscaled.
        const double u = c >= 2 ? DegPerRad : 1.0;
        std::string line = withEsd ? Msg("   %-26s ESD=%.3e  ", labels[c], st.restrEsd[i] * u)
                                   : Msg("  %-26s initial ", labels[c]);
        line += Msg("MaxD=%.2e  RMSD=%.2e  WRMSD=%.2e  N=%d\n", st.restrMaxD[i] * u, st.restrRmsd[i] * u,
                    st.restrWrmsd[i] * u, st.restrCount[i]);
        LogPrint(line.c_str());
    }
}

void MinStatistics(LsqState* st)
{
    const int n = st->groupCount();
    // nn keeps every allocation at least 1 by 1 when there are no groups.
    const int nn = n > 0 ? n : 1;
    RealVec zero = dvector(1, nn), grad = dvector(1, nn);
    RealMat C = dmatrix1(nn, nn);
    // The SVD arrays are reset to n by n zeros before the solver step below. Their later readers
    // (the undetermined test and the ellipsoid) therefore see arrays of the current size.
    st->svdV.assign(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0.0));
    st->svdInvW.assign(static_cast<std::size_t>(n), 0.0);
    LogPrint("\n");
    LogPrint("Statistics:\n");
    // X^2 at the current parameters, evaluated with a zero shift vector.
    const double x2 = MinCalcFunc(zero, 0, st, MathInfo.xmax);
    const auto N = static_cast<unsigned long>(st->dataCount);
    const auto un = static_cast<unsigned long>(n);
    double v = 0.0;
    // The degrees of freedom v = N - n are set only when positive. Otherwise v stays 0, and every
    // quotient below prints as 0.
    if (un < N) {
        v = static_cast<double>(N - un);
        LogMsg("  Number of refined parameters: %lu\n", un);
        LogMsg("  Number of data: %lu\n", N);
        LogMsg("  Degrees of freedom: v=%lu\n", N - un);
        LogMsg("  Condition: %.2e\n", st->condition);
        LogMsg("  Rank: %d\n", st->svdRank);
        LogMsg("  Nullity: %d\n", st->svdNullity);
        // Goodness-of-fit is printed only under absolute weighting.
        if (Cfg.MinAbsWeighting != 0) LogMsg("  Goodness-of-fit: %.2e\n", 1.0 - chi2_p(v, x2));
    } else {
        LogPrint("  Warning, the system has ZERO degrees of freedom!\n            Some values cannot be calculated.\n");
    }
    const auto line = [&](const char* fmt, double x) {
        // Guards the division when there are no degrees of freedom.
        const double q = v > 0.0 ? x / v : 0.0;
        LogMsg(fmt, x, q, std::sqrt(q));
    };
    line("  Total:     X^2=%.4e  X^2/v=%.4e  sqrt(X^2/v)=%.4e\n", x2);
    if (st->funcs & FuncGedSms) line("  GEDSMS:    X^2=%.4e  X^2/v=%.4e  sqrt(X^2/v)=%.4e\n", st->x2Ged);
    if (st->funcs & FuncRotConst) line("  ROTCONST:  X^2=%.4e  X^2/v=%.4e  sqrt(X^2/v)=%.4e\n", st->x2Rot);
    if (st->funcs & FuncRegPrm) line("  REGPRM:    X^2=%.4e  X^2/v=%.4e  sqrt(X^2/v)=%.4e\n", st->x2Reg);
    if (st->funcs & FuncRestrGeom) line("  RESTRGEOM: X^2=%.4e  X^2/v=%.4e  sqrt(X^2/v)=%.4e\n", st->x2Restr);
    if (st->funcs & FuncRestrGeom) MinRestrSummary(*st, true);
    if (st->funcs & FuncRotConst)
        LogMsg("  Rotational constants: ESD=%.3e  MaxD=%.2e  RMSD=%.2e  WRMSD=%.2e Mhz\n", st->rotEsd, st->rotMaxD,
               st->rotRmsd, st->rotWrmsd);
    if (st->funcs & FuncGedSms) {
        LogPrint("  ED M(s) statistics:\n");
        for (const LsqCurve& c : st->curves) LogMsg("   %d-%d: Rf=%.3f\n", c.set + 1, c.curve + 1, c.RfM);
        LogMsg("   Total M(s) Rf=%.3f\n", st->msRf);
        LogPrint("  ED sM(s) statistics:\n");
        for (const LsqCurve& c : st->curves)
            LogMsg("   %d-%d: ESD=%.3e  DW=%.3f  Rf=%.3f  wRd=%.3f\n", c.set + 1, c.curve + 1, c.ESD,
                   CurveFind(c.set, c.curve)->sMdDW, c.Rf, c.wRd);
        LogMsg("   Total sM(s) Rf=%.3f  wRd=%.3f\n", st->smsRf, st->smsWRd);
    }
    LogPrint("\n");
    double lambda = -0.1;
    RealVec da = dvector(1, nn);
    // C and grad come back from this step and are used below as the covariance and as the
    // d(X^2)/dP column. With no groups the step is skipped.
    if (n > 0) mrqmin(da, n, C, grad, &lambda, st);
    // Under relative weighting the covariance is scaled by X^2/v. For example, X^2 = 50 and v = 25
    // give a scale of 2, so each ESD grows by sqrt(2). Absolute weighting keeps the scale at 1.
    // With v = 0 the scale is 0 and every ESD becomes zero.
    const double scale = Cfg.MinAbsWeighting == 0 ? (v > 0.0 ? x2 / v : 0.0) : 1.0;
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) C[i][j] *= scale;
    for (int k = 1; k <= n; k++) {
        // A negative variance from rounding is clipped so that the square root is defined. The
        // resulting ESD of 0 marks the group as undetermined for the correlations.
        if (C[k][k] < 0.0) C[k][k] = 0.0;
        st->groups[static_cast<std::size_t>(k - 1)].esd = std::sqrt(C[k][k]);
    }
    ParametersTable(*st, grad);
    // This runs only after every group's ESD has been set above.
    MinStorePrmSigmas(st);
    if (Cfg.PrintRefinedPrmHash != 0) {
        std::vector<double> values(static_cast<std::size_t>(n));
        // The hash covers the refined values, hashed with the HashEpsRefinedPrm tolerance.
        for (int k = 0; k < n; k++) values[static_cast<std::size_t>(k)] = MinQueryPrm(st, k);
        char sha[Sha1TextSize];
        sha1_doubles_eps(values.data(), n, sha, Cfg.HashEpsRefinedPrm);
        LogMsg("Refined parameters: sha1=%s (eps=%e)\n", sha, Cfg.HashEpsRefinedPrm);
    }
    // Bit 1 selects the W1 table and bit 2 the W2 table. Each needs at least two active
    // functionals.
    if ((Cfg.CalcFuncProportion & 1) && FuncCount(st->funcs) > 1) ContributionTable(*st, true);
    if ((Cfg.CalcFuncProportion & 2) && FuncCount(st->funcs) > 1) ContributionTable(*st, false);
    // The scaled covariance is copied into the record, where it stays after this block.
    st->covar = dmatrix1(nn, nn);
    for (int i = 1; i <= n; i++)
        for (int j = 1; j <= n; j++) st->covar[i][j] = C[i][j];
    // Correlations come from the scaled covariance. Scaling does not change correlations, but it
    // does change which diagonals are zero.
    MinPrintCorrelations(*st, C);
    // The ellipsoid needs at least one group, because it reads the SVD arrays by group.
    if (Cfg.MinPrintEllipsoid != 0 && n > 0) Ellipsoid(*st);
}
