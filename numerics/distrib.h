// Statistical distributions: log-gamma, the regularised incomplete beta and gamma
// functions, the chi-square, F and Student t distributions and their quantiles.
// Every routine keeps no state; a bad argument ends the run.
#pragma once

// ln Gamma(x) by the Stirling series, x > 0.
double gammln(double x);
// ln Gamma(x) by Lanczos's series, x > 0.
double gammln_lanczos(double x);
// I_x(a, b) by its continued fraction with the front factor; meant for
// 0 < x < (a + 1) / (a + b + 2).
double betacf(double a, double b, double x);
// I_x(a, b) for any x.
double betai(double a, double b, double x);
// x with I_x(a, b) = p, by bisection on [0, 1].
double betai_inv(double a, double b, double p);
// The same with the probability checked.
double beta_quantile(double a, double b, double p);
// P(F <= f) for F with df1 and df2 degrees of freedom.
double fdist_q(double df1, double df2, double f);
// f with P(F <= f) = p; p = 1 gives MathInfo.xmax (the quantile is unbounded).
double fdist_quantile(double df1, double df2, double p);
// P(T <= t) for Student's T with df degrees of freedom.
double tdist_p(double df, double t);
// t >= 0 with P(|T| <= t) = |p|, negated when p < 0.5; |p| = 1 gives +-MathInfo.xmax.
double tdist_quantile(double df, double p);
// P(a, x) by its series, and Q(a, x) = 1 - P(a, x) by its continued fraction.
double gser(double a, double x);
double gcf(double a, double x);
// P(a, x).
double gammp(double a, double x);
// x with P(a, x) = p, 0 <= p <= 1; p = 1 gives MathInfo.xmax.
double gammp_inv(double a, double p);
// P(chi-square with df degrees of freedom <= x), and its quantile.
double chi2_p(double df, double x);
double chi2_quantile(double df, double p);
