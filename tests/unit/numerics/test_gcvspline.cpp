// The smoothing spline: interpolation with smoothing 0, the generalized
// cross-validation curve against SciPy's (tests/fixtures/gcvspline_reference.py),
// a fixed smoothing parameter with weights, the band solvers against dense
// algebra, evaluation beyond the data, and the argument results.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numerics/gcvspline.h"

namespace {

// tests/fixtures/gcvspline_reference.py: x = 0, 0.1, ..., 4 (41 nodes).
const double DataY[] = {0.05144284369759507, 0.22857506122561863, 0.3412686700961578, 0.3609761375837581, 0.45159069223629494, 0.6201320734063015, 0.7378161906761304, 0.7795608646886393, 0.8847455968954808, 0.8525348290284857, 0.848667799270422, 0.7634367983042085, 0.7106698271260817, 0.7904961406855474, 0.6548452249389896, 0.6169868071277236, 0.4216657961372221, 0.3751241827350996, 0.23361824301081585, 0.15781118442594985, 0.13974872418642142, -0.07955302139700145, -0.12829861378302282, -0.18343136409521513, -0.30724781609132185, -0.35928395170533434, -0.41998419087724287, -0.43860478548363596, -0.5194147084517039, -0.5099213768274036, -0.5336389434327913, -0.5156693709399154, -0.514022881935431, -0.4194451956570131, -0.5022172533221299, -0.3665748880743528, -0.3962754789657489, -0.3671999573774059, -0.19697741664422683, -0.2143976443080922, -0.1449312699504242};
// The smoothing spline chosen by generalized cross-validation, at the 41 nodes. The next table
// holds its values at the 40 midpoints, the one after holds its slopes there, and the last holds
// the spline for a fixed smoothing parameter of 0.01 with weights.
const double GcvAtNodes[] = {0.08938054522874968, 0.20044391922099739, 0.30896549003738205, 0.41424873135632745, 0.5169231079418619, 0.6144822295363851, 0.7004832866266917, 0.7684146655758586, 0.8138814156683458, 0.8344352081160378, 0.8316119145074962, 0.8089900544244394, 0.7706676042578893, 0.7178738003804145, 0.6491250006692467, 0.5659471808991535, 0.47173344630024, 0.37191308431970144, 0.27005491643021684, 0.16878924945118967, 0.06879044454999245, -0.029386785146442423, -0.12235040751898543, -0.2084367940045458, -0.28660604322042565, -0.3548826465338104, -0.4120805768157895, -0.45760182027868107, -0.4910652018466004, -0.5115832752978268, -0.5194502001758203, -0.5154174254429889, -0.5009415610951902, -0.47783951034254735, -0.44785405983962145, -0.4106112685276302, -0.3672027127126817, -0.31753873919656755, -0.26308304761906726, -0.2073584658029172, -0.1512411959168698};
const double GcvAtMid[] = {0.14509349642528488, 0.25511408821890424, 0.3619558618900735, 0.4659742291230734, 0.5666972245466475, 0.6593687201881739, 0.7370209753592183, 0.7941744466078768, 0.8272472836292029, 0.8357500347658333, 0.8224969886117212, 0.791630523013337, 0.7461824024076144, 0.6854607875780399, 0.6091728484426324, 0.5198812464956626, 0.42226372939659224, 0.32104787361647186, 0.21926811526246462, 0.11864458335142523, 0.01927868799570471, -0.07666895930751169, -0.16630307336058253, -0.24863105517616846, -0.3220749947131364, -0.38491362036725657, -0.43631577388532516, -0.47590365678559765, -0.5029452690966708, -0.5170611411747599, -0.5188417366022235, -0.5093819406195493, -0.4903238010316399, -0.46372737129771285, -0.4300798317540965, -0.38967139862365346, -0.3431238696967101, -0.29067658634693466, -0.23527756932495142, -0.17932997933064426};
const double GcvSlopeAtMid[] = {1.1118421679252193, 1.0855280760897918, 1.0521158292868704, 1.0277240716296612, 0.9786525523945516, 0.8628919431144885, 0.6810059982889614, 0.45600467031312486, 0.2046178600969093, -0.029729526925038163, -0.22825847204636518, -0.3838133669402407, -0.5266157973914103, -0.6884789920633695, -0.8329513987144193, -0.9449363100587587, -0.9994077811313892, -1.0198881232029013, -1.0128024982805581, -0.9997841936612001, -0.9838286726944867, -0.9300946564534704, -0.8611328296210259, -0.7827579538258107, -0.6831739932824086, -0.5722470683808218, -0.45522844670543716, -0.3352549395017862, -0.20489884269967162, -0.07844029334905378, 0.041008656198214366, 0.14544757755714754, 0.23212612036519176, 0.29910008623144513, 0.37340512282544736, 0.4336600788904395, 0.4971403094962646, 0.5466393467930024, 0.5572225893112188, 0.5613736886654812};
const double FixedAtNodes[] = {0.08047968457672566, 0.1956606627315635, 0.30594856155763234, 0.41094841207959437, 0.5135022649779837, 0.6119822590842237, 0.6992692319911332, 0.7682248764685696, 0.8143403391201685, 0.8352232200114045, 0.8324551801118822, 0.8095250144481663, 0.7703680838970154, 0.7165942701815633, 0.6476765379101856, 0.5653025641986049, 0.4725265376438962, 0.37378468148169885, 0.2723394419943322, 0.17080961133413108, 0.07061150894294602, -0.027019286781631333, -0.11943055993145127, -0.20491093973952385, -0.2821769198236331, -0.34963240201773227, -0.4061833957022673, -0.45116867257388527, -0.484211978431877, -0.5049273008170971, -0.5135988373862548, -0.5108819294972541, -0.4978602796591578, -0.47587448029521134, -0.4463310091059976, -0.40995799096055185, -0.36801061135071994, -0.32137473199289995, -0.27139688915060955, -0.21997745388525838, -0.1680237174769796};

// Matches the length of each reference table; the midpoint tables use the first 40 gaps.
constexpr int N = 41;

// Each node is 4 i / 40 computed directly rather than by adding 0.1 forty times, so every node is
// the rounded quotient with no accumulated error: x[20] is exactly 2.0 and x[40] exactly 4.0.
std::vector<double> Nodes()
{
    std::vector<double> x(N);
    for (int i = 0; i < N; i++) x[static_cast<std::size_t>(i)] = 4.0 * i / (N - 1);
    return x;
}

// A fitted spline: the order parameter m, the nodes, the coefficients, the work array (whose
// statistics the tests read by the Gcv* offsets) and gcvspl's return code.
struct Fit {
    int m;
    std::vector<double> x, c, wk;
    int ret;
    // Evaluates derivative ider at t through splder with a fresh scratch buffer of 2m values. The
    // interval hint starts at 1 on every call, so calls do not depend on one another.
    double At(double t, int ider = 0)
    {
        std::vector<double> q(static_cast<std::size_t>(2 * m));
        int l = 1;
        return splder(ider, m, static_cast<int>(x.size()), x.data(), c.data(), &l, t, q.data());
    }
};

// The coefficients are prefilled with -7.0 so a test can tell whether gcvspl wrote them. In these
// tests a val of 0 interpolates, a negative val chooses the smoothing by cross-validation, and a
// positive val is taken as the known error variance.
Fit Smooth(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& w, int m, double val)
{
    int n = static_cast<int>(x.size());
    Fit f{m, x, std::vector<double>(x.size(), -7.0), std::vector<double>(static_cast<std::size_t>(GcvWorkSize(m, n))), 0};
    f.ret = gcvspl(x.data(), y.data(), w.data(), m, n, f.c.data(), val, f.wk.data());
    return f;
}

TEST(GcvSpline, SmoothingZeroInterpolates)
{
    std::vector<double> x = Nodes(), y(DataY, DataY + N), w(N, 1.0);
    for (int m = 1; m <= 3; m++) {
        Fit f = Smooth(x, y, w, m, 0.0);
        ASSERT_EQ(f.ret, 0);
        // A smoothing parameter of exactly zero is reported for val = 0, for each m from 1 to 3.
        EXPECT_EQ(f.wk[GcvSmooth], 0.0);
        for (int i = 0; i < N; i++) EXPECT_NEAR(f.At(x[static_cast<std::size_t>(i)]), y[static_cast<std::size_t>(i)], 1e-13) << "m " << m;
    }
    // The smallest accepted count for the cubic spline, and uneven spacing.
    std::vector<double> x4 = {0.0, 0.3, 1.7, 2.0}, y4 = {1.0, -2.0, 0.5, 4.0}, w4(4, 1.0);
    // Four points with m = 2; ArgumentResults shows that three points are refused with code 1.
    Fit f4 = Smooth(x4, y4, w4, 2, 0.0);
    ASSERT_EQ(f4.ret, 0);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(f4.At(x4[static_cast<std::size_t>(i)]), y4[static_cast<std::size_t>(i)], 1e-13);
}

TEST(GcvSpline, CrossValidationMatchesReference)
{
    std::vector<double> x = Nodes(), y(DataY, DataY + N), w(N, 1.0);
    // Here val = -1.0 selects the cross-validation search.
    Fit f = Smooth(x, y, w, 2, -1.0);
    ASSERT_EQ(f.ret, 0);
    // The golden-section search stops when the smoothing parameter is known to a
    // relative 1e-6; the GCV function is flat there, and the curves agree to a few 1e-7.
    const double tol = 2e-6;
    for (int i = 0; i < N; i++) EXPECT_NEAR(f.At(x[static_cast<std::size_t>(i)]), GcvAtNodes[i], tol) << i;
    for (int i = 0; i + 1 < N; i++) {
        double t = 0.5 * (x[static_cast<std::size_t>(i)] + x[static_cast<std::size_t>(i) + 1]);
        EXPECT_NEAR(f.At(t), GcvAtMid[i], tol) << i;
        // Slopes get twenty times the tolerance because an error of 2e-6 that changes over a 0.1
        // spacing can shift a slope by about 2e-5.
        EXPECT_NEAR(f.At(t, 1), GcvSlopeAtMid[i], 20 * tol) << i;
    }
    // The statistics must agree with t = wk[GcvDof] / N. For example, t = 0.8 and a mean squared
    // residual of 0.002 give a GCV value of 0.002 / 0.64 = 0.003125, a variance of 0.0025 and a
    // true MSE of 0.0005.
    const double t = f.wk[GcvDof] / N;
    EXPECT_DOUBLE_EQ(f.wk[GcvFunction], f.wk[GcvMeanSqRes] / (t * t));
    EXPECT_DOUBLE_EQ(f.wk[GcvVariance], f.wk[GcvMeanSqRes] / t);
    EXPECT_DOUBLE_EQ(f.wk[GcvTrueMse], f.wk[GcvVariance] - f.wk[GcvMeanSqRes]);
    // The chosen smoothing parameter lies strictly between 0 and 1.
    EXPECT_GT(f.wk[GcvSmooth], 0.0);
    EXPECT_LT(f.wk[GcvSmooth], 1.0);
    // The data were made with noise of standard deviation 0.05.
    EXPECT_NEAR(std::sqrt(f.wk[GcvVariance]), 0.05, 0.015);

    // With the error variance known the mean squared error is minimised instead.
    Fit k = Smooth(x, y, w, 2, 0.0025);
    ASSERT_EQ(k.ret, 0);
    const double tk = k.wk[GcvDof] / N;
    EXPECT_DOUBLE_EQ(k.wk[GcvTrueMse], k.wk[GcvMeanSqRes] - (2.0 * tk - 1.0) * 0.0025);
    // This fit minimises a different criterion, so it is only required to stay within 0.02 of the
    // cross-validated curve.
    for (int i = 0; i < N; i++) EXPECT_NEAR(k.At(x[static_cast<std::size_t>(i)]), GcvAtNodes[i], 0.02);
}

TEST(GcvSpline, FixedSmoothingWithWeights)
{
    // One fit for p = 0.01 with weights 1/(0.5 + x) is the minimiser of
    // sum w (y - f)^2 + p int f''^2, as SciPy's spline with lam = 0.01.
    const int m = 2;
    std::vector<double> x = Nodes(), y(DataY, DataY + N), w(N);
    for (int i = 0; i < N; i++) w[static_cast<std::size_t>(i)] = 1.0 / (0.5 + x[static_cast<std::size_t>(i)]);
    // The work array is laid out by hand. Its first 6 entries hold the statistics, then e takes
    // (2m+1)N values, b takes (2m-1)N and we takes the rest.
    std::vector<double> wk(static_cast<std::size_t>(GcvWorkSize(m, N))), c(N);
    double* e = wk.data() + 6;
    double* b = e + (2 * m + 1) * N;
    double* we = b + (2 * m - 1) * N;
    double bl, el;
    // gcv_basis fills b and bl, and gcv_prep fills we and el. Both must run before splc, which is
    // given the ratio el / bl and the fixed parameter 0.01.
    gcv_basis(m, N, x.data(), b, &bl);
    gcv_prep(m, N, x.data(), w.data(), we, &el);
    splc(m, N, y.data(), w.data(), c.data(), wk.data(), -1.0, 0.01, 1e-15, el / bl, b, we, e);
    // The fit is wrapped only to evaluate it; its return code is not used.
    Fit f{m, x, c, wk, 0};
    for (int i = 0; i < N; i++) EXPECT_NEAR(f.At(x[static_cast<std::size_t>(i)]), FixedAtNodes[i], 1e-10) << i;
}

TEST(GcvSpline, EvaluationAndSearch)
{
    std::vector<double> x = Nodes(), y(DataY, DataY + N), w(N, 1.0);
    Fit f = Smooth(x, y, w, 2, -1.0);
    ASSERT_EQ(f.ret, 0);
    std::vector<double> q(4);
    int l = 5;
    // A fourth derivative of the m = 2 spline, whose pieces have degree three, is zero.
    EXPECT_EQ(splder(4, 2, N, x.data(), f.c.data(), &l, 1.0, q.data()), 0.0);
    splder(0, 2, N, x.data(), f.c.data(), &l, -1.0, q.data());
    // The hint becomes 0 for a point below the first node and N at the last node.
    EXPECT_EQ(l, 0);
    splder(0, 2, N, x.data(), f.c.data(), &l, 4.0, q.data());
    EXPECT_EQ(l, N);
    // Every starting hint, including 0 and values beyond N, must give the same 1-based interval. A
    // point equal to a node, as 0.1 = x[1], counts as starting that node's interval, so the result
    // is 2.
    for (int hint : {0, 1, 7, 20, 39, 40, 41, 99}) {
        int h = hint;
        gcv_search(N, x.data(), &h, 2.05);
        EXPECT_EQ(h, 21) << hint;  // x_(21) = 2.0 <= 2.05 < x_(22)
        h = hint;
        gcv_search(N, x.data(), &h, 0.1);
        EXPECT_EQ(h, 2) << hint;
    }
    // Beyond the data a natural cubic spline is a straight line.
    double s0 = f.At(0.0), d0 = f.At(0.0, 1), s4 = f.At(4.0), d4 = f.At(4.0, 1);
    // -1.5 lies 1.5 to the left of 0 and 5.0 lies 1 to the right of 4, so each point is the end
    // value plus the end slope times that distance.
    EXPECT_NEAR(f.At(-1.5), s0 - 1.5 * d0, 1e-12);
    EXPECT_NEAR(f.At(5.0), s4 + d4, 1e-12);
    EXPECT_EQ(f.At(-1.5, 2), 0.0);
    EXPECT_EQ(f.At(9.0, 3), 0.0);
    EXPECT_NEAR(f.At(-1.5, 1), d0, 1e-12);
    // The second derivative vanishes at the ends and is continuous at a node.
    EXPECT_NEAR(f.At(0.0, 2), 0.0, 1e-9);
    EXPECT_NEAR(f.At(4.0, 2), 0.0, 1e-9);
    EXPECT_NEAR(f.At(2.0 - 1e-9, 2), f.At(2.0, 2), 1e-6);
    // A NaN argument gives NaN rather than a value from some interval.
    EXPECT_TRUE(std::isnan(f.At(std::nan(""))));
}

TEST(GcvSpline, BandSolversAgainstDenseAlgebra)
{
    // A diagonally dominant band matrix of half-bandwidth 2 and order 7, stored node by
    // node; its solution and the trace of B A^-1 from Gauss-Jordan on the dense form.
    const int m = 2, n = 7, w = 2 * m + 1;
    std::vector<double> e(static_cast<std::size_t>(w * n)), b(static_cast<std::size_t>(w * n));
    double dense[n][n] = {}, bd[n][n] = {};
    for (int i = 0; i < n; i++)
        for (int k = -m; k <= m; k++) {
            int j = i + k;
            if (j < 0 || j >= n) continue;
            // The diagonal of 10 + i exceeds the sum of the four off-diagonal magnitudes, each at
            // most 1.2, so elimination without pivoting below cannot meet a zero pivot.
            double v = (k == 0) ? 10.0 + i : 1.0 / (1.0 + i + 2.0 * j) - 0.1 * k;
            double u = std::sin(1.0 + i + 3.0 * k);
            e[static_cast<std::size_t>(i * w + k + m)] = dense[i][j] = v;
            b[static_cast<std::size_t>(i * w + k + m)] = bd[i][j] = u;
        }
    double inv[n][n] = {}, a[n][n];
    for (int i = 0; i < n; i++) {
        inv[i][i] = 1.0;
        for (int j = 0; j < n; j++) a[i][j] = dense[i][j];
    }
    // Gauss-Jordan elimination turns a into the identity while inv becomes the inverse of the
    // dense matrix.
    for (int p = 0; p < n; p++) {
        double d = a[p][p];
        for (int j = 0; j < n; j++) {
            a[p][j] /= d;
            inv[p][j] /= d;
        }
        for (int i = 0; i < n; i++) {
            if (i == p) continue;
            double f = a[i][p];
            for (int j = 0; j < n; j++) {
                a[i][j] -= f * a[p][j];
                inv[i][j] -= f * inv[p][j];
            }
        }
    }
    std::vector<double> y = {1, -2, 3, 0.5, 4, -1, 2}, c(n);
    // bandet factors e in place, and both bansol and trinv rely on that factored form, so it must
    // run first.
    bandet(e.data(), m, n);
    bansol(e.data(), y.data(), c.data(), m, n);
    double trace = 0.0;
    for (int i = 0; i < n; i++) {
        double ci = 0.0;
        for (int j = 0; j < n; j++) {
            ci += inv[i][j] * y[static_cast<std::size_t>(j)];
            // The accumulated sum over i and j of B[i][j] * inv[j][i] is the trace of B A^-1.
            trace += bd[i][j] * inv[j][i];
        }
        EXPECT_NEAR(c[static_cast<std::size_t>(i)], ci, 1e-14);
    }
    EXPECT_NEAR(trinv(b.data(), e.data(), m, n), trace, 1e-14);
    // The central band of the inverse is left in e.
    for (int i = 0; i < n; i++)
        for (int k = -m; k <= m; k++)
            if (i + k >= 0 && i + k < n) {
                EXPECT_NEAR(e[static_cast<std::size_t>(i * w + k + m)], inv[i][i + k], 1e-15);
            }
}

TEST(GcvSpline, ArgumentResults)
{
    const double nan = std::nan("");
    std::vector<double> x = {0, 1, 2, 3, 4}, y = {1, 2, 0, 1, 3}, w(5, 1.0);
    struct Case {
        std::vector<double> x, y, w;
        int m, n, ret;
    };
    // Code 1 is returned for three points with m = 2, and for m = 0 or 3 with five points. Code 2
    // is returned for repeated or unordered nodes, for zero, negative or NaN weights, and for NaN
    // or infinite nodes. Code 3 is returned for NaN data and for spacings so small that the
    // penalty leaves the double range.
    const Case cases[] = {
        {x, y, w, 2, 3, 1},
        {x, y, w, 0, 5, 1},
        {x, y, w, 3, 5, 1},
        {{0, 1, 1, 3, 4}, y, w, 2, 5, 2},
        {{0, 2, 1, 3, 4}, y, w, 2, 5, 2},
        {x, y, {1, 1, 0, 1, 1}, 2, 5, 2},
        {x, y, {-1, 1, 1, 1, 1}, 2, 5, 2},
        {x, y, {1, 1, nan, 1, 1}, 2, 5, 2},
        {{0, 1, nan, 3, 4}, y, w, 2, 5, 2},
        {{0, 1, 2, 3, HUGE_VAL}, y, w, 2, 5, 2},
        {x, {1, 2, nan, 1, 3}, w, 2, 5, 3},
        // Spacings so small that the penalty leaves the double range.
        {{0, 1e-300, 2e-300, 3e-300, 1}, y, w, 2, 5, 3},
    };
    for (const auto& c : cases) {
        std::vector<double> coef(5, -7.0), wk(static_cast<std::size_t>(GcvWorkSize(2, 5)));
        EXPECT_EQ(gcvspl(c.x.data(), c.y.data(), c.w.data(), c.m, c.n, coef.data(), -1.0, wk.data()), c.ret);
        // With codes 1 and 2 the coefficients must be left untouched; after code 3 they are not
        // checked.
        if (c.ret != 3) {
            EXPECT_EQ(coef, std::vector<double>(5, -7.0));
        }
    }
    std::vector<double> coef(5), wk(static_cast<std::size_t>(GcvWorkSize(2, 5)));
    // A NaN smoothing value is also refused, with code 3.
    EXPECT_EQ(gcvspl(x.data(), y.data(), w.data(), 2, 5, coef.data(), nan, wk.data()), 3);
}

}  // namespace
