// Cubic force fields in normal coordinates and their conversion.
#include "vibration/f3n.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "core/parser.h"
#include "molecule/inertia.h"
#include "molecule/molecule.h"
#include "molecule/pointgroups.h"
#include "molecule/symmetry.h"
#include "molecule/vibdata.h"
#include "numerics/symcube.h"
#include "vibration/termscan.h"
#include "vibration/vibio.h"
#include "vibration/vmod.h"

namespace {
// Largest bound of a converted constant: what the transformation may reach at most
// (the largest input times the cube of the largest column sum of the matrix) stays
// below it, so no partial sum can overflow.
constexpr long double F3ConvMax = DBL_MAX / 4.0;

// F3N ready for 3N modes and zeroed.
void F3nPrepare(Molecule& mol)
{
    VibMake(mol.vib.F3N, MolVibDim(mol));
    VibFill(mol.vib.F3N, 0.0);
}

// Every element of F3N from cm^-1; false after the message when frequencies are
// missing or a value leaves the range.
bool F3nFromCm(Molecule& mol)
{
    if (!VibReady(mol.vib.VmodFreq, mol)) {
        LogPrint(" Cannot use cm units: no frequencies were initialized.\n");
        return false;
    }
    VibCube& f = mol.vib.F3N;
    const VibVector& nu = mol.vib.VmodFreq;
    for (std::int64_t i = 0; i < f.dim; i++)
        for (std::int64_t j = 0; j <= i; j++)
            for (std::int64_t k = 0; k <= j; k++)
                if (!F3nCmToAu(f.at(i, j, k), nu[i], nu[j], nu[k], f.at(i, j, k))) {
                    LogMsg(" Value %e of the constant (%ld,%ld,%ld) is out of range.\n",
                           f.at(i, j, k), AsLong(i + 1), AsLong(j + 1), AsLong(k + 1));
                    return false;
                }
    return true;
}

// Units value of IDXLIST; 0 for an unknown one.
int UnitsCode(const std::string& value)
{
    if (value == "Hartree-amu-Bohr") return F3nUnitsAu;
    if (value == "cm") return F3nUnitsCm;
    return 0;
}

// Three mode indices and a value, "%d %d %d %lf"; false when fewer are there.
bool IndexLine(const char* line, int idx[3], double& v)
{
    const char* p = line;
    return ScanInt(p, idx[0]) == ScanOk && ScanInt(p, idx[1]) == ScanOk &&
           ScanInt(p, idx[2]) == ScanOk && ScanReal(p, v) == ScanOk;
}

// The vibrations among the 3N modes: all but the translations and rotations, which
// are the 6 (linear by the principal moments: 5) of frequencies nearest zero. A
// saddle point's imaginary mode, which the diagonalisation sorts first, is a
// vibration with its constants. Without frequencies the modes are taken in the
// order of a quantum-chemistry program's file: translations and rotations first.
std::vector<bool> VibrationModes(Molecule& mol)
{
    const std::int64_t dim = MolVibDim(mol);
    const std::vector<double> freq = VibReady(mol.vib.VmodFreq, mol)
                                         ? mol.vib.VmodFreq.v
                                         : std::vector<double>(static_cast<std::size_t>(dim), 0.0);
    std::vector<bool> vib = VmodExternalModes(freq, MolIsLinear(mol) != 0);
    vib.flip();
    return vib;
}

// The Cartesian mode matrix (3N x 3N, row-major, L[p][m]) of the conversions: for
// every vibration m, the column of Lmc scaled by LmcS, divided by the square roots
// of the masses and normalised so that it is the shift per unit mass-weighted
// normal coordinate; the columns of translations and rotations are 0. Formed in
// long double, so that values of the input cannot overflow on the way; the columns
// that come out are bounded by one over the square root of the smallest mass.
std::vector<double> ModeMatrix(Molecule& mol, const std::vector<double>& mass)
{
    const std::int64_t dim = MolVibDim(mol);
    const std::vector<bool> vib = VibrationModes(mol);
    std::vector<double> L(static_cast<std::size_t>(dim * dim), 0.0);
    std::vector<long double> col(static_cast<std::size_t>(dim));
    for (std::int64_t m = 0; m < dim; m++) {
        if (!vib[static_cast<std::size_t>(m)]) continue;
        long double len2 = 0.0L;
        for (std::int64_t p = 0; p < dim; p++) {
            const long double x = static_cast<long double>(mol.vib.LmcS[m]) * mol.vib.Lmc(p, m) /
                                  std::sqrt(static_cast<long double>(mass[static_cast<std::size_t>(p)]));
            col[static_cast<std::size_t>(p)] = x;
            len2 += x * x;
        }
        if (len2 > 0.0L) {
            const long double len = std::sqrt(len2);
            for (long double& x : col) x /= len;
        }
        long double mw = 0.0L;
        for (std::int64_t p = 0; p < dim; p++)
            mw += mass[static_cast<std::size_t>(p)] * col[static_cast<std::size_t>(p)] *
                  col[static_cast<std::size_t>(p)];
        const long double s = mw != 0.0L ? std::sqrt(mw) : 1.0L;
        for (std::int64_t p = 0; p < dim; p++)
            L[static_cast<std::size_t>(p * dim + m)] =
                static_cast<double>(col[static_cast<std::size_t>(p)] / s);
    }
    return L;
}

// Ends the run when the transformation of in by t (dim x dim) could leave the
// range of a double.
void CheckRange(const VibCube& in, const std::vector<double>& t, std::int64_t dim, const char* who,
                const char* what, const Molecule& mol)
{
    long double top = 0.0L;
    for (double v : in.v) top = std::fmax(top, std::fabs(static_cast<long double>(v)));
    long double colsum = 0.0L;
    for (std::int64_t a = 0; a < dim; a++) {
        long double s = 0.0L;
        for (std::int64_t x = 0; x < dim; x++)
            s += std::fabs(static_cast<long double>(t[static_cast<std::size_t>(x * dim + a)]));
        colsum = std::fmax(colsum, s);
    }
    if (top * colsum * colsum * colsum > F3ConvMax)
        Fatal(Msg("%s> %s of %s is out of range for the conversion.", who, what,
                  mol.name.c_str()));
}

// The atom test of both conversions.
void ConvAtoms(const Molecule& mol, const char* who)
{
    if (!VibRealAtoms(mol) || mol.atoms.atomCount < 2) Fatal(Msg("%s> No real atoms.", who));
}
} // namespace

bool F3nCmToAu(double phi, double ni, double nj, double nk, double& out)
{
    // The product of three frequencies may leave the range of a double although the
    // result does not: the bounds are tested in long double first.
    const long double pair = std::fabs(static_cast<long double>(ni) * nj);
    const long double prod = pair * std::fabs(static_cast<long double>(nk));
    const long double wide = std::sqrt(prod) * 100000.0L / F3nCmFactor * phi;
    if (!(std::fabs(wide) <= DBL_MAX / 2.0)) return false;
    if (pair <= DBL_MAX && prod <= DBL_MAX)
        out = std::sqrt(std::fabs(ni * nj * nk)) * 100000.0 / F3nCmFactor * phi;
    else
        out = static_cast<double>(wide);
    return true;
}

int ReadF3nIdxList(Molecule* mol, const char* tag1, const char* tag2, const InpLine* line)
{
    if (!mol) return 1;
    VibAnnounce("Reading F3N field for %s", *mol, false);
    int units = F3nUnitsAu;
    if (line) {
        for (int i = 0; i < line->nkv(); i++) {
            const std::string& key = line->keys[static_cast<std::size_t>(i)];
            const std::string& value = line->values[static_cast<std::size_t>(i)];
            // A wrong key or value is refused rather than skipped: the run must not
            // go on with the constants of an earlier read as if this one succeeded.
            if (key != "Units") {
                LogMsg("Invalid keyword '%s'\n", key.c_str());
                return VibErr();
            }
            if (!(units = UnitsCode(value))) {
                LogMsg("Invalid %s value '%s'\n", key.c_str(), value.c_str());
                return VibErr();
            }
        }
    }
    const std::int64_t n = VibRealAtoms(*mol);
    if (!n)
        Fatal(Msg("Cannot init F3N matrix for %s. Number of real atoms is invalid: %ld",
                  mol->name.c_str(), AsLong(mol->atoms.realAtomCount)));
    const std::int64_t dim = 3 * n;
    F3nPrepare(*mol);
    FieldStream fs(tag1, tag2);
    char buf[VibLineBuf];
    if (ReadField(buf, sizeof buf, fs, 1) != 0) return VibErr();

    auto fail = [&]() { return VibFail(fs, " Format or data error.\n"); };
    while (ReadField(buf, sizeof buf, fs, 0) == 0) {
        if (!std::strncmp(buf, "Units=", 6)) {
            InpLine u;
            if (ParseLine(buf, u) != 0 || u.nword() < 1) {
                LogMsg(" Invalid format: %s\n", buf);
                return fail();
            }
            if (!(units = UnitsCode(u.words[0]))) {
                LogMsg("Invalid %s value '%s'\n", u.name.c_str(), u.word(0));
                return fail();
            }
            continue;
        }
        int idx[3];
        double v = 0.0;
        if (!IndexLine(buf, idx, v)) {
            LogMsg("Invalid string: %s\n", buf);
            return fail();
        }
        if (idx[0] < 1 || idx[0] > dim || idx[1] < 1 || idx[1] > dim || idx[2] < 1 ||
            idx[2] > dim) {
            LogMsg("One or more indices are invalid: %d, %d, %d\n", idx[0], idx[1], idx[2]);
            return fail();
        }
        std::int64_t i = idx[0] - 1, j = idx[1] - 1, k = idx[2] - 1;
        VibSort3(i, j, k);
        mol->vib.F3N.at(i, j, k) = v;
    }
    VibClose(fs);
    if (units == F3nUnitsCm && !F3nFromCm(*mol)) return VibErr();
    return VibOk();
}

int ReadF3nOrcaVpt2(Molecule* mol, const char* tag1, const char* tag2)
{
    if (!mol) return 1;
    VibAnnounce("Reading F3N field for %s", *mol, false);
    const std::int64_t n = VibRealAtoms(*mol);
    if (!n)
        Fatal(Msg("Cannot init F3N matrix for %s. Number of real atoms is invalid: %ld",
                  mol->name.c_str(), AsLong(mol->atoms.realAtomCount)));
    SymRefresh(*mol);
    const std::int64_t row = mol->sym.pointGroupRow;
    const bool linear = row == PgRowCinfv || row == PgRowDinfh;
    const long e = static_cast<long>(linear ? 3 * n - 5 : 3 * n - 6);
    const std::int64_t o = linear ? 5 : 6;
    const std::int64_t expected = static_cast<std::int64_t>(e) * e * e;
    FieldStream fs(tag1, tag2);
    char buf[VibLineBuf];
    if (ReadField(buf, sizeof buf, fs, 1) != 0) return VibErr();

    auto fail = [&]() { return VibFail(fs, " Format or data error.\n"); };
    std::int64_t count = 0;
    if (VibSkipTo(fs, buf, sizeof buf, "# Cubic[i][j][k] force field in 1/cm") &&
        ReadField(buf, sizeof buf, fs, 0) == 0) {
        const char* p = buf;
        int d[3] = {0, 0, 0};
        const bool three = ScanInt(p, d[0]) == ScanOk && ScanInt(p, d[1]) == ScanOk &&
                           ScanInt(p, d[2]) == ScanOk;
        if (!three || d[0] != e || d[1] != e || d[2] != e) {
            LogMsg("Invalid array dimension(s) (%d,%d,%d), expected (%ld,%ld,%ld).\n", d[0],
                   d[1], d[2], e, e, e);
            return fail();
        }
        F3nPrepare(*mol);
        while (ReadField(buf, sizeof buf, fs, 0) == 0 && std::strcmp(buf, "\n") != 0) {
            int idx[3];
            double v = 0.0;
            if (!IndexLine(buf, idx, v)) {
                LogMsg("Invalid string: %s\n", buf);
                return fail();
            }
            if (idx[0] < 0 || idx[0] >= e || idx[1] < 0 || idx[1] >= e || idx[2] < 0 ||
                idx[2] >= e) {
                LogMsg("One or more indices are invalid: %d, %d, %d\n", idx[0], idx[1],
                       idx[2]);
                return fail();
            }
            if (count >= expected) {
                LogPrint("More than expected amount of data were found.\n");
                return fail();
            }
            std::int64_t i = idx[0] + o, j = idx[1] + o, k = idx[2] + o;
            VibSort3(i, j, k);
            mol->vib.F3N.at(i, j, k) += v;
            count++;
        }
    }
    VibClose(fs);
    if (count != expected) {
        LogMsg(" Expected %ld force constants, but found %ld\n", AsLong(expected),
               AsLong(count));
        return VibErr();
    }
    // The block lists every ordering of each triple: the sums become means.
    VibCube& f = mol->vib.F3N;
    for (std::int64_t i = 0; i < f.dim; i++)
        for (std::int64_t j = 0; j <= i; j++)
            for (std::int64_t k = 0; k <= j; k++) {
                if (i == j && j == k) continue;
                f.at(i, j, k) /= i != j && j != k ? 6.0 : 3.0;
            }
    if (!F3nFromCm(*mol)) return VibErr();
    return VibOk();
}

void F3CToF3n(Molecule* mol)
{
    if (!mol) return;
    constexpr const char* Who = "F3CToF3n";
    ConvAtoms(*mol, Who);
    if (!VibReady(mol->vib.F3C, *mol)) Fatal("F3CToF3n> F3C not initialized.");
    if (!VibReady(mol->vib.Lmc, *mol)) Fatal("F3CToF3n> Lmc not initialized.");
    if (!VibReady(mol->vib.LmcS, *mol)) Fatal("F3CToF3n> LmcS not initialized.");
    std::vector<double> mass;
    VibMasses(*mol, Who, mass);
    const std::int64_t dim = MolVibDim(*mol);
    F3nPrepare(*mol);
    const std::vector<double> L = ModeMatrix(*mol, mass);
    CheckRange(mol->vib.F3C, L, dim, Who, "F3C", *mol);
    symcube_transform(mol->vib.F3C.v.data(), static_cast<long>(dim), L.data(),
                      static_cast<long>(dim), mol->vib.F3N.v.data());
}

void F3nToF3C(Molecule* mol)
{
    if (!mol) return;
    constexpr const char* Who = "F3nToF3C";
    ConvAtoms(*mol, Who);
    if (!VibReady(mol->vib.Lmc, *mol)) Fatal("F3nToF3C> Lmc not initialized.");
    if (!VibReady(mol->vib.LmcS, *mol)) Fatal("F3nToF3C> LmcS not initialized.");
    if (!VibReady(mol->vib.F3N, *mol)) Fatal("F3nToF3C> F3n not initialized.");
    std::vector<double> mass;
    VibMasses(*mol, Who, mass);
    const std::int64_t dim = MolVibDim(*mol);
    const std::vector<double> L = ModeMatrix(*mol, mass);
    // D[m][p] = mass_p L[p][m] undoes L, whose columns are normalised with the masses.
    std::vector<double> D(static_cast<std::size_t>(dim * dim));
    for (std::int64_t m = 0; m < dim; m++)
        for (std::int64_t p = 0; p < dim; p++)
            D[static_cast<std::size_t>(m * dim + p)] =
                mass[static_cast<std::size_t>(p)] * L[static_cast<std::size_t>(p * dim + m)];
    CheckRange(mol->vib.F3N, D, dim, Who, "F3n", *mol);
    VibMake(mol->vib.F3C, dim);
    symcube_transform(mol->vib.F3N.v.data(), static_cast<long>(dim), D.data(),
                      static_cast<long>(dim), mol->vib.F3C.v.data());
}
