// The numerical routines that input can reach with extreme values, called directly
// with any doubles (NaN, infinities, the largest and smallest numbers): each must
// return or end the run with its own message, never raise a trap.
#include <cmath>
#include <cstring>
#include <vector>

#include "fuzz/harness.h"
#include "numerics/chebyshev.h"
#include "numerics/digest.h"
#include "numerics/fourier.h"
#include "numerics/lsq.h"
#include "numerics/quad.h"
#include "numerics/random.h"
#include "numerics/solvers.h"
#include "numerics/vector.h"

namespace {
// The input as a routine number, a small count and doubles taken bit for bit.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    unsigned Byte() { return at < size ? data[at++] : 0u; }
    double Real()
    {
        double v = 0.0;
        if (at + sizeof v <= size) {
            std::memcpy(&v, data + at, sizeof v);
            at += sizeof v;
        }
        // Text gives only quiet NaNs (strtod of "nan"); a signalling one would raise
        // the invalid trap even in printf.
        return std::isnan(v) ? std::nan("") : v;
    }
    int Int()
    {
        int v = 0;
        if (at + sizeof v <= size) {
            std::memcpy(&v, data + at, sizeof v);
            at += sizeof v;
        }
        return v;
    }
};

double Constant = 0.0;
double ConstantFn(double)
{
    return Constant;
}
double ConstantCtxFn(void*, double)
{
    return Constant;
}

void Body(const void* arg)
{
    Input in = *static_cast<const Input*>(arg);
    switch (in.Byte() % 8) {
    case 0: {  // a polynomial fit
        const int n = 1 + static_cast<int>(in.Byte() % 8), ma = 1 + static_cast<int>(in.Byte() % 4);
        RealVec x = dvector(1, n), y = dvector(1, n), sig = dvector(1, n), a = dvector(1, ma),
                w = dvector(1, ma);
        RealMat u = dmatrix(1, n, 1, ma), v = dmatrix(1, ma, 1, ma);
        for (int i = 1; i <= n; i++) {
            x[i] = in.Real();
            y[i] = in.Real();
            sig[i] = in.Byte() % 2 ? in.Real() : 1.0;
        }
        double chisq = 0.0;
        svdfit(x, y, sig, n, a, ma, u, v, w, &chisq, fpoly);
        break;
    }
    case 1: {  // Romberg integration of a constant
        Constant = in.Real();
        const double a = in.Real(), b = in.Real();
        qromb(ConstantFn, a, b);
        break;
    }
    case 2: {  // the complex, real and sine transforms
        const unsigned k = in.Byte() % 5, kind = in.Byte() % 3;
        const long n = 1L << (k + 1);
        RealVec d = dvector(1, 2 * n);
        for (long i = 1; i <= 2 * n; i++) d[i] = in.Real();
        if (kind == 0) four1(d, static_cast<unsigned long>(n), in.Byte() % 2 ? 1 : -1);
        if (kind == 1) realft(d, static_cast<unsigned long>(n), in.Byte() % 2 ? 1 : -1);
        if (kind == 2) sinft(d, static_cast<int>(n));
        break;
    }
    case 3: {  // a Chebyshev series and its terms
        const int m = static_cast<int>(in.Byte() % 6);
        std::vector<double> c(static_cast<std::size_t>(m + 1));
        for (double& v : c) v = in.Real();
        const double a = in.Real(), b = in.Real(), x = in.Real();
        chebev(c.data(), m, a, b, x);
        chebtn(m, a, b, x);
        break;
    }
    case 4: {  // a Chebyshev approximation of a constant
        const int m = 1 + static_cast<int>(in.Byte() % 6);
        Constant = in.Real();
        std::vector<double> c(static_cast<std::size_t>(m));
        chebft(c.data(), m, ConstantCtxFn, nullptr, in.Real(), in.Real());
        break;
    }
    case 5: {  // rounding for digests
        const int nbits = static_cast<int>(in.Byte() % 64);
        const double x = in.Real();
        round_bits(nbits, x);
        round_eps(x, in.Real());
        break;
    }
    case 6: {  // conjugate gradients on a symmetric 2 x 2 system, in row-indexed storage
        SparseRowMat s(5);
        s.sa[1] = in.Real();
        s.sa[2] = in.Real();
        s.sa[4] = s.sa[5] = in.Real();
        s.ija[1] = 4;
        s.ija[2] = 5;
        s.ija[3] = 6;
        s.ija[4] = 2;
        s.ija[5] = 1;
        RealVec x = dvector(1, 2), b = dvector(1, 2);
        for (long i = 1; i <= 2; i++) {
            x[i] = in.Real();
            b[i] = in.Real();
        }
        double tol = in.Real();
        conjgrad(s.sa, s.ija, x, b, 2, &tol);
        break;
    }
    case 7: {  // uniform and normal deviates from any seed
        RanState st;
        ran_init(st, 1 + static_cast<int>(in.Byte() % 2), in.Int());
        for (int i = 0; i < 4; i++) {
            double g1, g2;
            ran_uniform(st);
            gasdev2(st, g1, g2);
        }
        ran_global(in.Int(), RanSeedOnly);
        ran_global(0, 1 + static_cast<int>(in.Byte() % 2));
        break;
    }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Input in{data, size};
    FuzzWithTraps(Body, &in);
    return 0;
}
