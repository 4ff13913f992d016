// Normal modes and harmonic frequencies.
#include "vibration/vmod.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "core/parser.h"
#include "molecule/molecule.h"
#include "molecule/vibdata.h"
#include "numerics/eigen.h"
#include "numerics/vector.h"
#include "vibration/termscan.h"
#include "vibration/vibio.h"

namespace {
// Largest magnitude of a mass-weighted force constant that the Jacobi rotations
// take: squares and sums of such values stay far inside the range of a double.
constexpr long double VmodHessMax = 1e150L;
// Longest word of a READFREQ line.
constexpr std::size_t FreqWordMax = 31;

// Lmc and LmcS ready for 3N modes: Lmc zeroed, LmcS all 1.0.
void ModesPrepare(Molecule& mol)
{
    // MolVibDim gives the size of the mode arrays. ReadVmodOrcaHess and ReadVmodCfourFja64 call
    // this only after finding their data header, so the arrays are left as they were when the
    // header is absent.
    const std::int64_t dim = MolVibDim(mol);
    VibMake(mol.vib.LmcS, dim);
    VibFill(mol.vib.LmcS, 1.0);
    VibMake(mol.vib.Lmc, dim);
    VibFill(mol.vib.Lmc, 0.0);
}

// The whitespace-separated words of a line; false when one is longer than
// FreqWordMax.
bool LineWords(const char* line, std::vector<std::string>& words)
{
    // Words are split on every whitespace character, so tabs and carriage returns count as
    // separators.
    words = SplitWords(line, " \t\r\n\v\f");
    for (const std::string& w : words)
        if (w.size() > FreqWordMax) return false;
    return true;
}

// A real text: written with '.', taken whole by strtod and finite.
bool RealWord(const std::string& w, double& v)
{
    // All three tests must pass. For example, an integer text or a text with trailing characters
    // is not taken, assuming IsRealText and TextToReal behave as the comment above says.
    return IsRealText(w.c_str()) && TextToReal(w.c_str(), v) && std::isfinite(v);
}
} // namespace

std::vector<bool> VmodExternalModes(const std::vector<double>& freq, bool linear)
{
    // The indices of the modes, sorted by the magnitude of their frequency. The sort is stable, so
    // equal magnitudes keep their index order.
    std::vector<std::size_t> order(freq.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&freq](std::size_t a, std::size_t b) {
        return std::fabs(freq[a]) < std::fabs(freq[b]);
    });
    // Linear molecules have 5 external modes, others 6; with fewer frequencies than that, all are
    // marked. Example: {12, -3, 900, 1, 1500, 0.5, 2000} (non-linear) marks every mode except
    // 2000.
    const std::size_t external = std::min<std::size_t>(freq.size(), linear ? 5 : 6);
    std::vector<bool> ext(freq.size(), false);
    for (std::size_t k = 0; k < external; k++) ext[order[k]] = true;
    return ext;
}

int CalcVmod(Molecule* mol, int verbose)
{
    // A null molecule returns 0 here, whereas the readers below return 1.
    if (!mol) return 0;
    const std::int64_t n = VibRealAtoms(*mol);
    // Both the real-atom count (via VibRealAtoms, 2 to VibAtomMax) and the total atom count must
    // be at least 2.
    if (n < 2 || mol->atoms.atomCount < 2) Fatal("CalcVmod> Invalid number of atoms.");
    if (!VibReady(mol->vib.F2C, *mol)) Fatal("CalcVmod> F2C not initialized.");
    std::vector<double> m;
    VibMasses(*mol, "CalcVmod", m);
    const char* name = mol->name.c_str();
    if (verbose) {
        LogMsg("Calculating vibrational modes for %s...\n", name);
        StdoutText(Msg("Calculating vibrational modes for %s....", name));
    }
    const int dim = static_cast<int>(3 * n);
    // The matrix is indexed from 1, as the h[p + 1][q + 1] stores and the d[k + 1] and v[..][k +
    // 1] reads show.
    RealMat h = dmatrix1(dim, dim);
    for (int p = 0; p < dim; p++) {
        for (int q = 0; q < dim; q++) {
            // Formed in long double: a force constant and a small mass from the input
            // must not overflow before the bound is tested.
            const long double x = static_cast<long double>(mol->vib.F2C(p, q)) /
                                  std::sqrt(static_cast<long double>(m[static_cast<std::size_t>(p)]) *
                                            m[static_cast<std::size_t>(q)]);
            // Written as !(x <= bound) so that a NaN, which fails every comparison, is also
            // rejected.
            if (!(std::fabs(x) <= VmodHessMax))
                Fatal(Msg("CalcVmod> Mass-weighted force constant (%d,%d) of %s is out of range: "
                          "%Le",
                          p + 1, q + 1, name, x));
            h[p + 1][q + 1] = static_cast<double>(x);
        }
    }
    RealVec d = dvector(1, dim);
    RealMat v = dmatrix1(dim, dim);
    int nrot = 0;
    // The eigenvalues go into d and the eigenvectors into the columns of v.
    jacobi(h, dim, d, v, &nrot);
    eigsrt(d, v, static_cast<unsigned long>(dim));

    VibMake(mol->vib.VmodFreq, dim);
    VibMake(mol->vib.Lmc, dim);
    VibMake(mol->vib.LmcS, dim);
    // Descending eigenvalues fill the modes from the last one down, so that the
    // frequencies come out in ascending order.
    for (int k = 0; k < dim; k++) {
        // Example with dim 6: k = 0, the largest eigenvalue, fills mode j = 5, and k = 5 fills
        // mode 0.
        const int j = dim - 1 - k;
        const double lambda = d[k + 1];
        // The magnitude of the eigenvalue gives the frequency and its sign is kept on the result,
        // so a negative eigenvalue yields a negative frequency.
        const double f = std::sqrt(std::fabs(lambda)) * VmodFreqFactor;
        mol->vib.VmodFreq[j] = lambda < 0.0 ? -f : f;
        // Column k + 1 of v is the eigenvector of d[k + 1]; it becomes column j of Lmc, matching
        // the frequency index.
        for (int p = 0; p < dim; p++) mol->vib.Lmc(p, j) = v[p + 1][k + 1];
    }
    // The scale factors are reset to 1.0 whenever the modes are recomputed.
    VibFill(mol->vib.LmcS, 1.0);
    if (verbose) {
        LogPrint("...Ok\n");
        StdoutText("Ok\n");
    }
    return 0;
}

int ReadVmodFreq(Molecule* mol, const char* tag1, const char* tag2)
{
    if (!mol) return 1;
    VibAnnounce("Reading VmodFreq field for %s", *mol, true);
    const std::int64_t n = VibRealAtoms(*mol);
    if (!n)
        Fatal(Msg("Cannot init VmodFreq vector for %s. Number of real atoms is invalid: %ld",
                  mol->name.c_str(), AsLong(mol->atoms.realAtomCount)));
    const std::int64_t dim = 3 * n;
    VibMake(mol->vib.VmodFreq, dim);
    FieldStream fs(tag1, tag2);
    char buf[VibLineBuf];
    // Mode 1 opens the field; a field that cannot be opened gives "Err" without the format
    // message.
    if (ReadField(buf, sizeof buf, fs, 1) != 0) return VibErr();

    auto fail = [&]() { return VibFail(fs, " Format or data error.\n"); };
    long single = 0;  // one-word lines so far
    std::vector<std::string> w;
    while (ReadField(buf, sizeof buf, fs, 0) == 0) {
        long index = 0;
        double value = 0.0;
        if (!LineWords(buf, w) || w.empty()) return fail();
        // Example: the lines "5 100.0", "200.0", "300.0" store 100.0 at index 5, then 200.0 at
        // index 1 and 300.0 at index 2, because one-word lines count only among themselves.
        if (w.size() >= 2) {
            // Words after the second are not looked at.
            errno = 0;
            // errno is cleared first, so only a range error raised during this conversion rejects
            // the line.
            if (!TextToInt(w[0].c_str(), index) || errno == ERANGE || !RealWord(w[1], value))
                return fail();
        } else {
            if (!RealWord(w[0], value)) return fail();
            index = ++single;
        }
        // An index that passes is stored; a later line with the same index overwrites the earlier
        // value.
        if (index < 1 || index > dim) {
            LogMsg("Index is invalid: %ld\n", index);
            return fail();
        }
        mol->vib.VmodFreq[index - 1] = value;
    }
    VibClose(fs);
    return VibOk();
}

int ReadVmodScaleMC(Molecule* mol, const char* tag1, const char* tag2)
{
    if (!mol) return 1;
    VibAnnounce("Reading VmodMC scale factors for %s", *mol, true);
    const std::int64_t n = VibRealAtoms(*mol);
    if (!n)
        Fatal(Msg("Cannot init VmodMC scale vector for %s. Number of real atoms is invalid: %ld",
                  mol->name.c_str(), AsLong(mol->atoms.realAtomCount)));
    const std::int64_t dim = 3 * n;
    // The factors are set to 1.0 only when VibMake returns true, so coordinates absent from the
    // field keep 1.0 in that case.
    if (VibMake(mol->vib.LmcS, dim)) VibFill(mol->vib.LmcS, 1.0);
    FieldStream fs(tag1, tag2);
    char buf[VibLineBuf];
    if (ReadField(buf, sizeof buf, fs, 1) != 0) return VibErr();

    while (ReadField(buf, sizeof buf, fs, 0) == 0) {
        const char* p = buf;
        int index = 0;
        double scale = 0.0;
        bool bad = false;
        // The index and the scale are read from the start of the line; anything after them is
        // ignored.
        if (ScanInt(p, index) != ScanOk || ScanReal(p, scale) != ScanOk) {
            LogMsg("Invalid format of string `%s`\n", buf);
            bad = true;
        } else if (index < 1 || index > dim) {
            LogMsg("Index is invalid: %d\n", index);
            bad = true;
        }
        if (bad) return VibFail(fs, " Format error.\n");
        mol->vib.LmcS[index - 1] = scale;
    }
    VibClose(fs);
    return VibOk();
}

int ReadVmodOrcaHess(Molecule* mol, const char* tag1, const char* tag2)
{
    if (!mol) return 1;
    VibAnnounce("Reading VmodMC field for %s", *mol, true);
    const std::int64_t n = VibRealAtoms(*mol);
    if (!n)
        Fatal(Msg("Cannot init VmodMC for %s. Number of real atoms is invalid: %ld",
                  mol->name.c_str(), AsLong(mol->atoms.realAtomCount)));
    // The modes are mass-weighted with the molecule's masses.
    std::vector<double> m;
    VibMasses(*mol, "ReadVmodOrcaHess", m);
    const std::int64_t dim = 3 * n;
    FieldStream fs(tag1, tag2);
    char buf[VibLineBuf];
    if (ReadField(buf, sizeof buf, fs, 1) != 0) return VibErr();

    auto invalid = [&]() { return VibFail(fs, " Invalid format.\n"); };
    std::int64_t count = 0;
    // When $normal_modes never appears, count stays 0, and the count test below reports the
    // shortfall.
    if (VibSkipTo(fs, buf, sizeof buf, "$normal_modes")) {
        if (ReadField(buf, sizeof buf, fs, 0) != 0) return invalid();
        const char* p = buf;
        int r = 0, c = 0;
        // Both dimensions must equal 3N; for example, 3 atoms require "9 9".
        const bool two = ScanInt(p, r) == ScanOk && ScanInt(p, c) == ScanOk;
        if (!two || r != dim || c != dim) {
            LogMsg(" Invalid matrix dimension (%d,%d), expected (%ld,%ld).\n", r, c, AsLong(dim),
                   AsLong(dim));
            return invalid();
        }
        // The line read here is the column-number line of the first block, which is passed over;
        // OrcaReadBlocks reads the row lines itself.
        if (ReadField(buf, sizeof buf, fs, 0) != 0) return invalid();
        ModesPrepare(*mol);
        if (OrcaReadBlocks(fs, buf, sizeof buf, mol->vib.Lmc, count, " Invalid card> %s\n") != 0)
            return invalid();
    }
    VibClose(fs);
    // Example: 3 atoms give dim 9, so exactly 81 values are required; a field that ends inside a
    // block fails here.
    if (count != dim * dim) {
        LogMsg(" %ld values have been red, %ld are expected.\n", AsLong(count),
               AsLong(dim * dim));
        return VibErr();
    }
    // Cartesian displacements become mass-weighted unit vectors. Formed in long
    // double, so that values from the file cannot overflow on the way.
    VibMatrix& lmc = mol->vib.Lmc;
    // Each column j is one mode: every coordinate is multiplied by the square root of its mass,
    // and the column is then divided by its length. A column that is all zeros is left as it is.
    for (std::int64_t j = 0; j < dim; j++) {
        long double len2 = 0.0L;
        std::vector<long double> col(static_cast<std::size_t>(dim));
        for (std::int64_t p = 0; p < dim; p++) {
            const long double x =
                std::sqrt(static_cast<long double>(m[static_cast<std::size_t>(p)])) * lmc(p, j);
            col[static_cast<std::size_t>(p)] = x;
            len2 += x * x;
        }
        const long double len = std::sqrt(len2);
        for (std::int64_t p = 0; p < dim; p++) {
            const long double x = col[static_cast<std::size_t>(p)];
            lmc(p, j) = static_cast<double>(len > 0.0L ? x / len : x);
        }
    }
    return VibOk();
}

int ReadVmodCfourFja64(Molecule* mol, const char* tag1, const char* tag2)
{
    if (!mol) return 1;
    VibAnnounce("Reading VmodMC field for %s", *mol, true);
    const std::int64_t n = VibRealAtoms(*mol);
    if (!n) {
        LogMsg("Cannot init VmodMC for %s. Number of real atoms is invalid: %ld\n",
               mol->name.c_str(), AsLong(mol->atoms.realAtomCount));
        return VibErr();
    }
    std::vector<double> m;
    VibMasses(*mol, "ReadVmodCfourFja64", m);
    const std::int64_t dim = 3 * n;
    const std::int64_t total = dim * dim;
    FieldStream fs(tag1, tag2);
    char buf[VibLineBuf];
    if (ReadField(buf, sizeof buf, fs, 1) != 0) return VibErr();

    std::int64_t count = 0;
    // Without a NORMCORD line the loop does not run, count stays 0, and the message below reports
    // it.
    const bool record = VibSkipTo(fs, buf, sizeof buf, "NORMCORD");
    if (record) ModesPrepare(*mol);
    while (record && ReadField(buf, sizeof buf, fs, 0) == 0) {
        double d[2];
        const int got = Fja64Doubles(buf, d);
        // Values beyond dim * dim make the line bad rather than being dropped.
        bool bad = got < 0 || count + got > total;
        for (int k = 0; !bad && k < got; k++) {
            // The values fill Lmc column by column. Example: with dim 6, count 7 goes to p = 1, j
            // = 1.
            const std::int64_t p = count % dim, j = count / dim;
            const long double x =
                std::sqrt(static_cast<long double>(m[static_cast<std::size_t>(p)])) * d[k];
            // A pattern near the top of the double range cannot be mass-weighted.
            if (!(std::fabs(x) <= static_cast<long double>(DBL_MAX))) {
                bad = true;
                break;
            }
            mol->vib.Lmc(p, j) = static_cast<double>(x);
            count++;
        }
        if (bad) {
            LogMsg("Invalid format of string: %s\n", buf);
            return VibFormatError(fs, buf);
        }
        // Reading stops as soon as the matrix is full; any lines after it are not read.
        if (count == total) {
            VibClose(fs);
            return VibOk();
        }
    }
    // Reached when the field ends before dim * dim values, or when NORMCORD was not found.
    VibClose(fs);
    LogMsg(" Expected %ld force constants, but found %ld\n", AsLong(total),
           AsLong(count));
    return VibErr();
}
