// The input file for KURM: bracketed sections of key=value lines. Atoms are numbered
// over the real atoms, as the [Atoms] section lists them, in every section.
#include "report/kurm.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "molecule/atoms.h"
#include "molecule/bondgraph.h"
#include "molecule/geomprm.h"
#include "molecule/molecule.h"
#include "molecule/vibdata.h"
#include "molecule/zmatrix.h"
#include "molecule/zmxyz.h"
#include "report/reportfile.h"

namespace {
const char* const Rule76 =
    " --------------------------------------------------------------------------\n";
// A bond angle of this many degrees or more is near-linear: KURM takes it as two
// coordinates in perpendicular planes.
constexpr double LinearAngleDeg = 175.0;
// Columns of a block of the quadratic and of the cubic force field.
constexpr std::int64_t FfBlockCols = 5;

// The example diffraction data that the user replaces with real ones.
const char* const EdDataLines[] = {
    "   4.20000000     0.88260340   0.0001\n", "   4.40000000     0.81867313   0.0001\n",
    "   4.60000000     0.79952289   0.0001\n", "   4.80000000     0.79966874   0.0001\n",
    "   5.00000000     0.80642622   0.0001\n", "   5.20000000     0.80766349   0.0001\n",
    "   5.40000000     0.79670247   0.0001\n", "   5.60000000     0.77015848   0.0001\n",
    "   5.80000000     0.72561221   0.0001\n", "   6.00000000     0.67413216   0.0001\n",
    "   6.20000000     0.61055483   0.0001\n",
};

std::size_t Ix(long i)
{
    return static_cast<std::size_t>(i);
}

// The [Atoms] number of every atom (from 1; 0 for a dummy atom).
std::vector<int> KurmNumbers(const MolAtoms& a)
{
    std::vector<int> num(Ix(a.atomCount), 0);
    int k = 0;
    for (long i = 0; i < a.atomCount; i++)
        if (a.atomicNumbers[Ix(i)] > 0) num[Ix(i)] = ++k;
    return num;
}

void Atoms(std::FILE* out, const MolAtoms& a, const std::vector<int>& num)
{
    long count = 0;
    for (int n : num)
        if (n > 0) count++;
    std::fprintf(out, "[Atoms]\nLength=Angstrom\nCount=%ld\n", count);
    std::fprintf(out, "//No     x          y          z       Name     Mass(amu)\n");
    for (long i = 0; i < a.atomCount; i++) {
        const std::size_t k = Ix(i);
        if (num[k] == 0) continue;
        std::fprintf(out, "%3d  % 12.8f % 12.8f % 12.8f   %c%c  %13.8f\n", num[k], a.x[k], a.y[k], a.z[k],
                     a.atomSymbols[k][0], a.atomSymbols[k][1], a.masses[k]);
    }
}

bool NearLinear(const GeomPrm& p)
{
    return p.type == GeomPrmAngle && p.value * DegPerRad >= LinearAngleDeg;
}

// The internal coordinates of the bond graph; false (after a log line) when the
// graph cannot be built.
bool Internals(std::FILE* out, Molecule* mol, const std::vector<int>& num)
{
    std::vector<GeomPrm> list;
    const int rc = MolBonds(mol, list);
    if (rc != 0) {
        std::fprintf(out, " %s> Bond list cannot be built (ret=%d): no internal coordinates.\n",
                     mol->name.c_str(), rc);
        return false;
    }
    GeomPrmCalc(mol, static_cast<std::int64_t>(list.size()), list.data());
    int count = 0;
    for (const GeomPrm& p : list) count += NearLinear(p) ? 2 : 1;
    std::fprintf(out, "Count=%d\n", count);
    int line = 0, nb = 0, na = 0, nl = 0, no = 0, nd = 0;
    char label[32];
    for (const GeomPrm& p : list) {
        const int a = num[Ix(p.atoms[0])], b = num[Ix(p.atoms[1])];
        const int c = p.type == GeomPrmDistance ? 0 : num[Ix(p.atoms[2])];
        const int d = p.type == GeomPrmTorsion || p.type == GeomPrmOop ? num[Ix(p.atoms[3])] : 0;
        switch (p.type) {
        case GeomPrmDistance:
            std::snprintf(label, sizeof label, "B%d", ++nb);
            std::fprintf(out, "%6d %10s 1 %4d %4d\n", ++line, label, a, b);
            break;
        case GeomPrmAngle:
            if (NearLinear(p)) {
                ++nl;
                std::snprintf(label, sizeof label, "Lx%d", nl);
                std::fprintf(out, "%6d %10s 2 %4d %4d %4d\n", ++line, label, a, b, c);
                std::snprintf(label, sizeof label, "Ly%d", nl);
            } else {
                std::snprintf(label, sizeof label, "A%d", ++na);
            }
            std::fprintf(out, "%6d %10s 2 %4d %4d %4d\n", ++line, label, a, b, c);
            break;
        case GeomPrmOop:
            std::snprintf(label, sizeof label, "O%d", ++no);
            std::fprintf(out, "%6d %10s 3 %4d %4d %4d %4d\n", ++line, label, a, b, c, d);
            break;
        default:
            std::snprintf(label, sizeof label, "D%d", ++nd);
            std::fprintf(out, "%6d %10s 4 %4d %4d %4d %4d\n", ++line, label, a, b, c, d);
            break;
        }
    }
    return true;
}

// Coordinates to write of a force field: 3N over the real atoms, but never more
// than the array holds, so that a field read for other atoms cannot be overrun.
std::int64_t FfDim(const Molecule& mol, std::int64_t dim)
{
    return std::min(MolVibDim(mol), dim);
}

// Footer of a column block: the numbers of its columns first to last (from 1).
void ColumnFooter(std::FILE* out, std::int64_t first, std::int64_t last)
{
    std::fprintf(out, "         ");
    for (std::int64_t c = first; c <= last; c++) std::fprintf(out, "%4ld          ", static_cast<long>(c));
    std::fprintf(out, "\n");
}

// The lower triangle of F2C in column blocks.
void MatrixZ(std::FILE* out, const Molecule& mol)
{
    const VibMatrix& f = mol.vib.F2C;
    std::fprintf(out, "\n[Matrix Z]\nCoordinates=Cartesian\nUnits=Hartree\n");
    const std::int64_t m = FfDim(mol, f.dim);
    const std::int64_t width = std::min(m, FfBlockCols);
    for (std::int64_t c0 = 0; c0 < m; c0 += width) {
        for (std::int64_t r = c0; r < m; r++) {
            std::fprintf(out, "%4ld ", static_cast<long>(r + 1));
            for (std::int64_t c = c0; c <= std::min(r, c0 + width - 1); c++) std::fprintf(out, " % 8.6e", f(r, c));
            std::fprintf(out, " \n");
        }
        ColumnFooter(out, c0 + 1, std::min(m, c0 + width));
    }
}

// F3C as one lower triangle F3C[K][r][c] (r <= K) per first index K.
void MatrixZ3(std::FILE* out, const Molecule& mol)
{
    const VibCube& f = mol.vib.F3C;
    std::fprintf(out, "\n[Matrix Z3]\nCoordinates=Cartesian\nUnits=Hartree\n");
    const std::int64_t m = FfDim(mol, f.dim);
    for (std::int64_t k = 0; k < m; k++) {
        std::fprintf(out, "Block=%ld\n", static_cast<long>(k + 1));
        for (std::int64_t c0 = 0; c0 <= k; c0 += FfBlockCols) {
            for (std::int64_t r = c0; r <= k; r++) {
                std::fprintf(out, "%4ld ", static_cast<long>(r + 1));
                for (std::int64_t c = c0; c <= std::min(r, c0 + FfBlockCols - 1); c++)
                    std::fprintf(out, " % 8.6e", f.at(k, r, c));
                std::fprintf(out, "\n");
            }
            ColumnFooter(out, c0 + 1, std::min(c0 + FfBlockCols, k + 1));
        }
    }
}

void EdData(std::FILE* out)
{
    std::fprintf(out, "\n[ED Data]\nGrid=Random\n");
    std::fprintf(out, "Isotope=1     // unnecessary if only one isotope processed\n");
    std::fprintf(out, "Curve=I(s) error   // options: sM(s), I(s)\n");
    std::fprintf(out, "T=298.0       // K\n");
    std::fprintf(out, "sMin=  4.2\nsStep= 0.2\nsCount=4\nPolyOrder=11\nBackType=Poly\n");
    std::fprintf(out, "Smoothness=30.0\nwavelength=0.040189\n");
    for (const char* l : EdDataLines) std::fputs(l, out);
    std::fprintf(out, "\n");
}
} // namespace

void PrintKurmInput(Molecule* mol, int internal)
{
    if (!mol) return;
    std::FILE* out = ReportFile();
    std::fprintf(out, " \n%s", Rule76);
    std::fprintf(out, " %s> Input file for KURM                                                   \n",
                 mol->name.c_str());
    std::fprintf(out, "%s", Rule76);
    std::fprintf(out, "[Isotopes]\nCount=1\n1 %s\n", mol->name.c_str());
    if (mol->atoms.geomFlags & GeomAtomsMade) {
        std::fprintf(out, "\n");
        MolXyzRefreshAll(*mol);
        const MolAtoms& a = mol->atoms;
        const std::vector<int> num = KurmNumbers(a);
        Atoms(out, a, num);
        if (internal) {
            std::fprintf(out, "\n[Coordinates]\nType=Internal\n");
            // Without its coordinates the file is of no use: the job ends here.
            if (!Internals(out, mol, num)) {
                std::fflush(out);
                return;
            }
        } else {
            std::fprintf(out, "\n[Coordinates]\nType=Cartesian\n");
        }
    }
    if (mol->vib.F2C.present()) MatrixZ(out, *mol);
    if (mol->vib.F3C.present()) MatrixZ3(out, *mol);
    EdData(out);
    std::fprintf(out, "%s \n", Rule76);
    std::fflush(out);
}
