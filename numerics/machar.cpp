// The MACHAR probe of double arithmetic (Cody, ACM TOMS 14 (1988) 303; in the form
// of Numerical Recipes in C, 2nd ed., section 20.1, in double precision).
// Every intermediate goes through a volatile double so that it is rounded and
// stored before it is compared; the build also forbids fused multiply-add.
#include "numerics/machar.h"

#include <cmath>

// Every field stays zero until MathInfoInit runs, so MathInfoInit must be called before any code
// reads MathInfo.
MachineInfo MathInfo;

namespace {
// Writing to and reading back a volatile double forces the value to be rounded to double before
// the caller compares it.
double Stored(double x)
{
    volatile double v = x;
    return v;
}
} // namespace

void machar(int* ibeta, int* it, int* irnd, int* ngrd, int* machep, int* negep, int* iexp,
            int* minexp, int* maxexp, double* eps, double* epsneg, double* xmin, double* xmax)
{
    int i, itemp, iz, j, k, mx, nxres;
    volatile double a, b, beta, betah, betain, one, t, temp, temp1, tempa, two, y, z, zero;

    one = 1.0;
    two = one + one;
    zero = one - one;
    a = one;
    // Doubles a until a + 1 no longer differs from a by exactly 1, so a ends as the first power of
    // two at which 1 is lost.
    do {
        a = Stored(a + a);
        temp = Stored(a + one);
        temp1 = Stored(temp - a);
    } while (temp1 - one == zero);
    b = one;
    // The smallest power of two b that changes a when added; the change a + b - a is the radix.
    do {
        b = Stored(b + b);
        temp = Stored(a + b);
        itemp = static_cast<int>(temp - a);
    } while (itemp == 0);
    *ibeta = itemp;
    beta = static_cast<double>(*ibeta);
    *it = 0;
    b = one;
    // Counts the radix digits: b grows by powers of the radix until b + 1 - b is no longer 1.
    do {
        ++(*it);
        b = Stored(b * beta);
        temp = Stored(b + one);
        temp1 = Stored(temp - b);
    } while (temp1 - one == zero);
    *irnd = 0;
    betah = Stored(beta / two);
    temp = Stored(a + betah);
    // If adding half a radix to a changes it, the arithmetic rounds (irnd 1); otherwise the second
    // test checks a + beta.
    if (temp - a != zero) *irnd = 1;
    tempa = Stored(a + beta);
    temp = Stored(tempa + betah);
    if (*irnd == 0 && temp - tempa != zero) *irnd = 2;
    *negep = (*it) + 3;
    betain = Stored(one / beta);
    a = one;
    // Starts at beta^-(it+3) and raises a by the radix until 1 - a differs from 1, which gives
    // epsneg and its exponent.
    for (i = 1; i <= (*negep); i++) a = Stored(a * betain);
    b = a;
    for (;;) {
        temp = Stored(one - a);
        if (temp - one != zero) break;
        a = Stored(a * beta);
        --(*negep);
    }
    *negep = -(*negep);
    *epsneg = a;
    *machep = -(*it) - 3;
    a = b;
    // The same climb from b for 1 + a, which gives eps and machep.
    for (;;) {
        temp = Stored(one + a);
        if (temp - one != zero) break;
        a = Stored(a * beta);
        ++(*machep);
    }
    *eps = a;
    *ngrd = 0;
    temp = Stored(one + (*eps));
    if (*irnd == 0 && temp * one - one != zero) *ngrd = 1;
    i = 0;
    k = 1;
    z = betain;
    t = Stored(one + (*eps));
    nxres = 0;
    // Squares z repeatedly; the loop ends on underflow to zero, on no decrease, or when dividing
    // by beta and multiplying back no longer returns z.
    for (;;) {
        y = z;
        z = Stored(y * y);
        a = Stored(z * one);
        temp = Stored(z * t);
        if (a + a == zero || std::fabs(z) >= y) break;
        temp1 = Stored(temp * betain);
        if (temp1 * beta == z) break;
        ++i;
        k += k;
    }
    if (*ibeta != 10) {
        *iexp = i + 1;
        mx = k + k;
    } else {
        *iexp = 2;
        iz = (*ibeta);
        while (k >= iz) {
            iz *= *ibeta;
            ++(*iexp);
        }
        mx = iz + iz - 1;
    }
    // Divides y by the radix down to the smallest value; an exact round trip with y * t differing
    // from y means gradual underflow, which adds 3 to irnd.
    for (;;) {
        *xmin = y;
        y = Stored(y * betain);
        a = Stored(y * one);
        temp = Stored(y * t);
        if (a + a != zero && std::fabs(y) < *xmin) {
            ++k;
            temp1 = Stored(temp * betain);
            if (temp1 * beta == y && temp != y) {
                nxres = 3;
                *xmin = y;
                break;
            }
        } else {
            break;
        }
    }
    *minexp = -k;
    if (mx <= k + k - 3 && *ibeta != 10) {
        mx += mx;
        ++(*iexp);
    }
    *maxexp = mx + (*minexp);
    *irnd += nxres;
    if (*irnd >= 2) *maxexp -= 2;
    i = (*maxexp) + (*minexp);
    if (*ibeta == 2 && !i) --(*maxexp);
    if (i > 20) --(*maxexp);
    if (a != y) *maxexp -= 2;
    *xmax = Stored(one - (*epsneg));
    if ((*xmax) * one != *xmax) *xmax = Stored(one - beta * (*epsneg));
    *xmax = Stored(*xmax / (*xmin * beta * beta * beta));
    i = (*maxexp) + (*minexp) + 3;
    // Builds xmax from below by doubling or multiplying by the radix, so no step overflows.
    for (j = 1; j <= i; j++) {
        if (*ibeta == 2) *xmax = Stored(*xmax + *xmax);
        else *xmax = Stored(*xmax * beta);
    }
}

void MathInfoInit()
{
    MachineInfo& m = MathInfo;
    machar(&m.ibeta, &m.it, &m.irnd, &m.ngrd, &m.machep, &m.negep, &m.iexp, &m.minexp, &m.maxexp,
           &m.eps, &m.epsneg, &m.xmin, &m.xmax);
}
