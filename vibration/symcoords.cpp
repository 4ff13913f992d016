// The SYMCOORDS field and the automatic construction of symmetry coordinates.
#include "vibration/symcoords.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "core/logmatrix.h"
#include "core/parser.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "molecule/geomprm.h"
#include "molecule/molecule.h"
#include "molecule/pointgroups.h"
#include "molecule/symelem.h"
#include "molecule/symmetry.h"
#include "numerics/machar.h"
#include "numerics/vector.h"
#include "vibration/irreps.h"
#include "vibration/vibio.h"

namespace {
// Line buffer: SymCoordsLineMax characters, the line end and the terminating zero.
constexpr std::size_t LineBuf = SymCoordsLineMax + 2;
// Rows are orthonormal when their products are within this many machine epsilons
// of 0 (off the diagonal) and of 1 (on it).
constexpr double OrthoTolEps = 10.0;

// Closes the block opened by ReadBlock (last argument -1); ReadSymCoords calls it on every path
// once the block has opened, including the fatal exit for an overlong line.
void CloseBlock()
{
    ReadBlock(nullptr, 0, nullptr, nullptr, nullptr, 0, -1);
}

// Logs nothing and only writes the Err mark to standard output, so each caller logs its reason
// first; every failure of ReadSymCoords returns this 1.
int Fail()
{
    StdoutText("Err\n");
    return 1;
}

// A 1-based copy of the n x n row-major values, for the matrix printer.
RealMat AsMat(const std::vector<double>& v, long n)
{
    // Rows and columns run 1..n; element (i, j) of the 0-based row-major input sits at i*n+j.
    RealMat m = dmatrix1(n, n);
    for (long i = 0; i < n; i++)
        for (long j = 0; j < n; j++) m[i + 1][j + 1] = v[static_cast<std::size_t>(i * n + j)];
    return m;
}
}  // namespace

// Reads n*n integer coefficients (n = the count of vibInt coordinates) row by row, each row one
// symmetry coordinate with a species token. It normalizes the rows, sorts them by species, checks
// that they are orthonormal and only then stores them in mol->vib. Returns 0, or 1 after a logged
// failure, which leaves mol->vib as it was.
int ReadSymCoords(Molecule* mol, const char* path, const char* tag1, const char* tag2)
{
    if (!mol) return 1;
    const char* name = mol->name.c_str();
    LogMsg("Reading symmetry coordinates field of %s. \n", name);
    std::printf("Reading symmetry coordinates field of %s....", name);
    std::fflush(stdout);
    const long n = static_cast<long>(mol->lists.vibInt.size());
    // With fewer than two internal coordinates, including none, nothing is read.
    if (n < 2) {
        LogPrint("  The set of internal coordinates is not defined.\n");
        return Fail();
    }
    const auto un = static_cast<std::size_t>(n);
    std::vector<double> coefs;
    std::vector<std::int32_t> species;
    FatalOnAllocFail([&] {
        coefs.assign(un * un, 0.0);
        species.assign(un, 0);
    });
    char buf[LineBuf];
    const bool tagged = tag1 && tag2;
    // Two tags read a tagged field from path (mode 1); otherwise path is read with mode 2. A
    // failed open returns before anything needs closing.
    if (ReadBlock(buf, sizeof buf, tag1, tag2, path, tagged ? 1 : 2, 1) != 0) return Fail();
    std::size_t found = 0;
    const std::size_t want = un * un;
    // Reading stops once n*n coefficients are taken; the rest of the block, later tokens of the
    // same line included, is not read.
    while (found < want && ReadBlock(buf, sizeof buf, nullptr, nullptr, nullptr, 0, 0) == 0) {
        if (std::strlen(buf) > SymCoordsLineMax) {
            CloseBlock();
            Fatal(Msg("String '%s'\n is too long! Max allowed length is %d.", buf, SymCoordsLineMax));
        }
        if (buf[0] == '#') continue;
        char* cursor = nullptr;
        for (char* tok = StrTokR(buf, "=, \r\n\t", &cursor); tok && found < want;
             tok = StrTokR(nullptr, "=, \r\n\t", &cursor)) {
            // Long tokens are cut to SymCoordsTokenMax characters before parsing.
            if (std::strlen(tok) > SymCoordsTokenMax) tok[SymCoordsTokenMax] = '\0';
            long v = 0;
            // A species token sets the species of the row being filled, found/un. With n = 3, a
            // token after the first three coefficients (found = 3) names row 1, the second row. A
            // later species token for the same row replaces the earlier one.
            if (int flags = SymIrrepParse(tok)) {
                species[found / un] = flags;
            } else if (TextToInt(tok, v)) {
                coefs[found++] = static_cast<double>(v);
            }
        }
    }
    CloseBlock();
    if (found < want) {
        LogMsg("  The number of coefs is sufficient. Expected %ld, found %ld. \n", static_cast<long>(want),
               static_cast<long>(found));
        return Fail();
    }
    bool unknown = false;
    // Every row must have met a species token; all such rows are logged before the single failure.
    for (long s = 0; s < n; s++)
        if (!species[static_cast<std::size_t>(s)]) {
            LogMsg("  The symmetry type of symmetry coordinate %ld is unknown.\n", s + 1);
            unknown = true;
        }
    if (unknown) return Fail();
    if (Cfg.debug > 0) {
        LogPrint("  Symmetry coordinates coefs:\n");
        PrintMatrixRows(AsMat(coefs, n), 1, n, 1, n);
    }
    // An all-zero row gets the factor 0, which the orthonormality test refuses.
    std::vector<double> norm(un, 0.0);
    for (std::size_t s = 0; s < un; s++) {
        double sum = 0.0;
        for (std::size_t c = 0; c < un; c++) sum += coefs[s * un + c] * coefs[s * un + c];
        norm[s] = sum > 0.0 ? 1.0 / std::sqrt(sum) : 0.0;
    }
    if (Cfg.debug > 0) {
        LogPrint("  Normalization coefs:\n");
        for (std::size_t s = 0; s < un; s++) LogMsg("%4ld %f \n", static_cast<long>(s) + 1, norm[s]);
    }
    bool sorted = false;
    // Exchange sort into descending species flags. It is not stable: species 1, 1, 2 end up as the
    // old rows 3, 2, 1, so rows of equal species may change order. Norms move with their rows.
    for (std::size_t a = 0; a + 1 < un; a++)
        for (std::size_t b = a + 1; b < un; b++)
            if (species[a] < species[b]) {
                for (std::size_t c = 0; c < un; c++) std::swap(coefs[a * un + c], coefs[b * un + c]);
                std::swap(species[a], species[b]);
                std::swap(norm[a], norm[b]);
                sorted = true;
            }
    if (sorted) LogPrint("  Coordinates have been sorted by symmetry type.\n");
    std::vector<double> G(un * un, 0.0);
    bool ortho = true;
    // Gram matrix of the normalized rows: only the lower triangle is computed and mirrored, and
    // any entry further than ten machine epsilons from the identity fails the test. For example,
    // rows (1, 1) and (1, -1) get the factors 1/sqrt(2) and give the identity.
    const double tol = OrthoTolEps * MathInfo.eps;
    for (std::size_t s = 0; s < un; s++)
        for (std::size_t t = 0; t <= s; t++) {
            double g = 0.0;
            for (std::size_t c = 0; c < un; c++) g += coefs[s * un + c] * norm[s] * coefs[t * un + c] * norm[t];
            G[s * un + t] = G[t * un + s] = g;
            if (std::fabs(g - (s == t ? 1.0 : 0.0)) > tol) ortho = false;
        }
    if (Cfg.debug > 0) {
        LogPrint("  Check symmetry coords coefs:\n");
        PrintMatrixRows(AsMat(G, n), 1, n, 1, n);
    }
    if (!ortho) {
        LogPrint("  The matrix of coefs is not orthogonal!\n");
        LogPrint("  Symmetry coordinates are not correct.\n");
        return Fail();
    }
    // The block follows the count of internal coordinates it was read for.
    MolVibration& v = mol->vib;
    FatalOnAllocFail([&] {
        v.symCoefs = coefs;
        v.symIrreps = species;
        v.symNorm = norm;
    });
    v.symCoordCount = n;
    LogPrint("...Ok\n");
    StdoutText("Ok\n");
    return 0;
}

// With no internal coordinates only a log line is written, and the run goes on.
void SymCoords(Molecule* mol)
{
    if (mol && !mol->lists.vibInt.empty())
        SymCoordsAuto(mol);
    else
        LogPrint("SymCoords> The set of internal coordinates is not defined.\n");
}

namespace {
// The coordinate of the same type whose atoms are the images of those of c; -1
// when there is none.
long ImageCoord(const Molecule& mol, const SymElement& el, const std::vector<GeomPrm>& list, const GeomPrm& c)
{
    // Slots past the mapped atoms stay -1: 2 atoms are mapped for a distance, 3 for an angle and 4
    // for any other type.
    std::int64_t m[4] = {-1, -1, -1, -1};
    int count = c.type == GeomPrmDistance ? 2 : c.type == GeomPrmAngle ? 3 : 4;
    for (int k = 0; k < count; k++) {
        m[k] = SymAtomImage(mol, el, c.atoms[k]);
        // An atom without an image under the element means the coordinate has no image.
        if (m[k] < 0) return -1;
    }
    for (std::size_t q = 0; q < list.size(); q++) {
        const GeomPrm& d = list[q];
        if (d.type != c.type) continue;
        const std::int32_t* a = d.atoms;
        bool same = false;
        // A distance matches in either atom order, an angle with the same apex and its ends in
        // either order, and other types only in the same order; the first match in the list wins.
        if (c.type == GeomPrmDistance)
            same = (a[0] == m[0] && a[1] == m[1]) || (a[0] == m[1] && a[1] == m[0]);
        else if (c.type == GeomPrmAngle)
            same = a[1] == m[1] && ((a[0] == m[0] && a[2] == m[2]) || (a[0] == m[2] && a[2] == m[0]));
        else
            same = a[0] == m[0] && a[1] == m[1] && a[2] == m[2] && a[3] == m[3];
        if (same) return static_cast<long>(q);
    }
    return -1;
}
}  // namespace

void SymCoordsAuto(Molecule* mol)
{
    if (!mol) Fatal("SymCoords");
    Molecule& M = *mol;
    SymRefresh(M);
    SymGvib(M);
    // Any stored symmetry coordinates are dropped before the construction starts.
    M.vib.symCoefs.clear();
    M.vib.symCoordCount = 0;

    const std::vector<GeomPrm>& list = M.lists.vibInt;
    std::vector<long> cls(list.size(), 0);
    long classes = 0;
    std::vector<const SymElement*> elems;
    for (const SymElement& el : M.sym.primary) elems.push_back(&el);
    for (const SymElement& el : M.sym.secondary) elems.push_back(&el);
    // A coordinate not yet in a class opens a new one, numbered from 1. Every image of it under
    // each primary and secondary element joins that class, overwriting any number given before. A
    // coordinate without an image under some element ends the run.
    for (std::size_t c = 0; c < list.size(); c++) {
        if (!cls[c]) cls[c] = ++classes;
        for (const SymElement* el : elems) {
            long img = ImageCoord(M, *el, list, list[c]);
            const std::int32_t* a = list[c].atoms;
            if (img < 0)
                Fatal(Msg("SymCoords> Can't find symmetrical element for element [%d,%d,%d,%d] \n", a[0], a[1], a[2],
                          a[3]));
            cls[static_cast<std::size_t>(img)] = cls[c];
        }
    }
    if (Cfg.debug > 0) {
        LogPrint("Classes of internal coordinates.\n");
        for (std::size_t c = 0; c < list.size(); c++) {
            const GeomPrm& g = list[c];
            LogMsg("Coord %3ld: type=%d  N1=%3d  N2=%3d  N3=%3d  N4=%3d class=%ld \n", static_cast<long>(c) + 1,
                   g.type, g.atoms[0] + 1, g.atoms[1] + 1, g.atoms[2] + 1, g.atoms[3] + 1, cls[c]);
        }
    }
    // Runs only for a point-group row inside the table. For each irrep k and coordinate l, proj
    // sums, at the position of each image of l, the character of k in the element's class column.
    // Elements whose column lies outside 0..PgMaxClasses-1 add nothing. With debug on, the vector
    // is logged.
    const std::int64_t row = M.sym.pointGroupRow;
    if (row >= 0 && row < PointGroupCount) {
        const PointGroup& pg = PointGroupTable[row];
        std::vector<double> proj(list.size());
        for (int k = 0; k < pg.irrepCount; k++)
            for (std::size_t l = 0; l < list.size(); l++) {
                std::fill(proj.begin(), proj.end(), 0.0);
                for (const SymElement* el : elems) {
                    long img = ImageCoord(M, *el, list, list[l]);
                    const std::int32_t* a = list[l].atoms;
                    if (img < 0)
                        Fatal(Msg("SymCoords> Cannot find symmetrical element for element [%d,%d,%d,%d] \n", a[0],
                                  a[1], a[2], a[3]));
                    if (el->charColumn >= 0 && el->charColumn < PgMaxClasses)
                        proj[static_cast<std::size_t>(img)] += pg.characters[k][el->charColumn];
                }
                if (Cfg.debug > 0) {
                    LogMsg("Ctemp[%ld]: \n", static_cast<long>(l) + 1);
                    for (std::size_t q = 0; q < proj.size(); q++)
                        LogMsg("%3ld: %f \n", static_cast<long>(q) + 1, proj[q]);
                }
            }
    }
    Fatal("SymCoords");
}

// SYMCOORDS <mol> MATRIX path reads from path; SYMCOORDS <mol> MATRIX tag1 tag2 reads the field
// between the tags in InpPath. Any other word count or field type ends the run. When MolOfCommand
// gives no molecule, the command returns 0.
int SymCoordsCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() != 3 && line.nword() != 4) Fatal(Msg("%s: incorrect syntax\n", cmd));
    Molecule* mol = MolOfCommand(line, 0);
    if (!mol) return 0;
    if (line.words[1] != "MATRIX") Fatal(Msg("%s: invalid field type '%s'", cmd, line.word(1)));
    if (line.nword() == 3) return ReadSymCoords(mol, line.word(2), nullptr, nullptr);
    return ReadSymCoords(mol, InpPath, line.word(2), line.word(3));
}
