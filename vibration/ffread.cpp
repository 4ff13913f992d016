// Readers of Cartesian quadratic force fields in the layouts of outside programs.
#include "vibration/ffread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "molecule/molecule.h"
#include "molecule/vibdata.h"
#include "vibration/termscan.h"
#include "vibration/vibio.h"

namespace {
// FREEFC items hold at most this many characters.
constexpr std::size_t FreeItemMax = 49;
// Column of a CFOUR log line where the numbers start; the ten before hold the label.
constexpr std::size_t CfourLabelCols = 10;
// Columns of a CFOUR log block.
constexpr std::int64_t CfourBlockCols = 6;

// A store of the full matrix row by row, the column wrapping at dim.
struct RowWriter {
    // Side of the square matrix; it must be set before the first Put, because Put divides by it.
    std::int64_t dim = 0;
    // Values stored so far, which is also the row-major index of the next place: row count / dim,
    // column count % dim.
    std::int64_t count = 0;
    bool full() const { return count >= dim * dim; }
    void Put(VibMatrix& m, double v)
    {
        // With dim 6 and count 8 the value goes to row 1, column 2. Put makes no bound test, so
        // callers check full() or the count before each call.
        m(count / dim, count % dim) = v;
        count++;
    }
};
} // namespace

// Returns the lower-triangle count that callers compare their reads against; for 3 atoms, dim 9
// gives 45.
std::int64_t F2CPrepare(Molecule& mol)
{
    const std::int64_t dim = MolVibDim(mol);
    VibMake(mol.vib.F2C, dim);
    VibFill(mol.vib.F2C, 0.0);
    return dim * (dim + 1) / 2;
}

// Only the lower triangle is read from: readers that store only the triangle call this after their
// count check, and the diagonal is left as it is.
void F2CMirror(Molecule& mol)
{
    VibMatrix& f = mol.vib.F2C;
    for (std::int64_t p = 0; p < f.dim; p++)
        for (std::int64_t q = p + 1; q < f.dim; q++) f(p, q) = f(q, p);
}

// The size assumes 8 bytes per constant, so 45 constants are shown as 0.00 MiB.
void LogInitializing(const char* what, std::int64_t count)
{
    LogMsg(" Initializing %s: %ld force constants (%.2f MiB).\n", what, AsLong(count),
           static_cast<double>(count) * 8.0 / 1048576.0);
}

int ReadF2CFree(Molecule* mol, const char* tag1, const char* tag2)
{
    if (!mol) return 1;
    VibAnnounce("Reading F2C field for %s", *mol, false);
    const std::int64_t n = VibRealAtoms(*mol);
    // Unlike the CFOUR FCM and ORCA readers, a molecule without real atoms is a logged failure
    // here, not the end of the run.
    if (!n) {
        LogMsg("Cannot init F2C matrix for %s. Number of real atoms is invalid: %ld\n",
               mol->name.c_str(), AsLong(mol->atoms.realAtomCount));
        return VibErr();
    }
    const std::int64_t dim = 3 * n;
    const std::int64_t expected = dim * (dim + 1) / 2;
    LogInitializing("F2C", expected);
    F2CPrepare(*mol);
    FieldStream fs(tag1, tag2);
    char buf[VibLineBuf];
    if (ReadField(buf, sizeof buf, fs, 1) != 0) return VibErr();

    // Holds the characters of the current item across reads, so a number split between two reads
    // is joined before it is parsed.
    std::string item;
    std::int64_t count = 0;
    TrianglePos at;
    while (ReadField(buf, sizeof buf, fs, 0) == 0) {
        for (const char* c = buf; *c; c++) {
            if (!std::strchr(" \t\r\n", *c)) {
                // An item may go on in the next read; it is cut at its limit.
                if (item.size() >= FreeItemMax) return VibFormatError(fs, buf);
                item += *c;
                continue;
            }
            // An item is parsed only when a blank, tab, CR or LF ends it.
            if (item.empty()) continue;
            const char* p = item.c_str();
            double v = 0.0;
            // The whole item must be one number, with nothing left after it, and a value beyond
            // the triangle is an error rather than being dropped.
            if (ScanReal(p, v) != ScanOk || *p || count >= expected)
                return VibFormatError(fs, buf);
            mol->vib.F2C(at.row, at.col) = v;
            at.Advance();
            count++;
            item.clear();
        }
    }
    VibClose(fs);
    // Too few values also fail; F2C then holds the values read, with zeros after them, and is not
    // mirrored.
    if (count != expected) {
        LogMsg(" Expected %ld force constants, but found %ld\n", AsLong(expected),
               AsLong(count));
        return VibErr();
    }
    F2CMirror(*mol);
    return VibOk();
}

int ReadF2CCfourFcm(Molecule* mol, const char* tag1, const char* tag2)
{
    if (!mol) return 1;
    VibAnnounce("Reading F2C field for %s", *mol, true);
    const std::int64_t n = VibRealAtoms(*mol);
    if (!n)
        Fatal(Msg("Cannot init F2C matrix for %s. Number of real atoms is invalid: %ld",
                  mol->name.c_str(), AsLong(mol->atoms.realAtomCount)));
    F2CPrepare(*mol);
    FieldStream fs(tag1, tag2);
    char buf[VibLineBuf];
    if (ReadField(buf, sizeof buf, fs, 1) != 0) return VibErr();

    // The FCM layout holds the full matrix, so there is no mirroring; values go in row by row.
    RowWriter w;
    w.dim = 3 * n;
    bool header = true;
    // full() is tested before the read, so nothing after the dim*dim-th value is read or checked.
    while (!w.full() && ReadField(buf, sizeof buf, fs, 0) == 0) {
        if (header) {
            header = false;
            continue;
        }
        double v[3];
        if (ScanReals(buf, v, 3) < 3) {
            LogMsg("Invalid format of string: %s\n", buf);
            VibClose(fs);
            LogPrint(" Format error.\n");
            return VibErr();
        }
        // 3N is a multiple of three: a line never straddles two rows.
        for (double x : v) w.Put(mol->vib.F2C, x);
    }
    VibClose(fs);
    // A field that ends early fails here; F2C keeps the values read so far.
    if (!w.full()) {
        LogMsg(" Invalid number of force constants have been found: %ld (expected %ld)",
               AsLong(w.count), AsLong(w.dim * w.dim));
        return VibErr();
    }
    return VibOk();
}

int ReadF2CCfourLog(Molecule* mol, const char* tag1, const char* tag2)
{
    if (!mol) return 1;
    VibAnnounce("Reading F2C field for %s", *mol, true);
    const std::int64_t n = VibRealAtoms(*mol);
    if (!n) {
        LogMsg("Cannot init F2C matrix for %s. Number of real atoms is invalid: %ld",
               mol->name.c_str(), AsLong(mol->atoms.realAtomCount));
        return 1;
    }
    // In the log layout, block b holds columns 6b to 6b+5 for rows 6b to dim-1. With dim 9, block
    // 0 gives rows of 1,2,3,4,5,6,6,6,6 numbers (39), and block 1 gives rows 6..8 with 1,2,3
    // numbers (6), which makes the triangle's 45.
    const std::int64_t expected = F2CPrepare(*mol);
    const std::int64_t dim = 3 * n;
    FieldStream fs(tag1, tag2);
    char buf[VibLineBuf];
    if (ReadField(buf, sizeof buf, fs, 1) != 0) return VibErr();

    std::int64_t count = 0;
    std::int64_t block = 0;
    std::int64_t row = 0;
    for (;;) {
        // Cleared so that strlen measures only this read's text.
        std::memset(buf, 0, sizeof buf);
        if (ReadField(buf, sizeof buf, fs, 0) != 0) break;
        double v[CfourBlockCols];
        const int got =
            std::strlen(buf) > CfourLabelCols ? ScanReals(buf + CfourLabelCols, v, 6) : 0;
        // Lines with nothing numeric after the label columns, such as headers and blank lines, are
        // skipped without advancing the row.
        if (got == 0) continue;
        count += got;
        // Checked before anything is stored, so an excess line never writes into F2C.
        if (count > expected) {
            LogMsg(" Too many force constants have been found (at least %ld), expected %ld.",
                   AsLong(count), AsLong(expected));
            return VibFormatError(fs, buf);
        }
        const std::int64_t c0 = CfourBlockCols * block;
        // A row of the lower triangle ends at the diagonal: more numbers than the row
        // has columns left in its block belong to no place of this layout. Short rows
        // leave the count below the triangle's while the blocks run out: a row after
        // the last block has no place inside the matrix at all.
        if (row >= dim || c0 + got > std::min(row + 1, c0 + CfourBlockCols))
            return VibFormatError(fs, buf);
        for (int k = 0; k < got; k++) mol->vib.F2C(row, c0 + k) = v[k];
        // After the last row of a block, the next block starts at the row of its own first column,
        // which is its diagonal.
        if (++row >= dim) {
            block++;
            row = CfourBlockCols * block;
        }
    }
    VibClose(fs);
    if (count != expected) {
        LogMsg(" Invalid number of force constants: %ld (expected %ld)", AsLong(count),
               AsLong(expected));
        return VibErr();
    }
    F2CMirror(*mol);
    return VibOk();
}

int ReadF2CCfourFja64(Molecule* mol, const char* tag1, const char* tag2)
{
    if (!mol) return 1;
    VibAnnounce("Reading F2C field for %s", *mol, true);
    const std::int64_t n = VibRealAtoms(*mol);
    if (!n) {
        LogMsg("Cannot init F2C matrix for %s. Number of real atoms is invalid: %ld\n",
               mol->name.c_str(), AsLong(mol->atoms.realAtomCount));
        return VibErr();
    }
    RowWriter w;
    w.dim = 3 * n;
    LogInitializing("F2C", w.dim * w.dim);
    FieldStream fs(tag1, tag2);
    char buf[VibLineBuf];
    if (ReadField(buf, sizeof buf, fs, 1) != 0) return VibErr();

    // When the record is missing, nothing is read, F2C is left untouched and the count check below
    // fails with 0 found.
    const bool record = VibSkipTo(fs, buf, sizeof buf, "D2EZORDR");
    if (record) F2CPrepare(*mol);
    while (record && ReadField(buf, sizeof buf, fs, 0) == 0) {
        double d[2];
        // Each line gives a count of doubles, at most two; a negative count is a format error.
        const int got = Fja64Doubles(buf, d);
        // Two doubles when one is still missing would run past the matrix.
        if (got < 0 || w.count + got > w.dim * w.dim) {
            LogMsg("Invalid format of string: %s\n", buf);
            return VibFormatError(fs, buf);
        }
        for (int k = 0; k < got; k++) w.Put(mol->vib.F2C, d[k]);
        // The read ends as soon as the matrix is full; the rest of the field is not read.
        if (w.full()) {
            VibClose(fs);
            return VibOk();
        }
    }
    VibClose(fs);
    LogMsg(" Expected %ld force constants, but found %ld\n", AsLong(w.dim * w.dim),
           AsLong(w.count));
    return VibErr();
}

int ReadF2COrcaHess(Molecule* mol, const char* tag1, const char* tag2)
{
    if (!mol) return 1;
    VibAnnounce("Reading F2C field for %s", *mol, true);
    const std::int64_t n = VibRealAtoms(*mol);
    if (!n)
        Fatal(Msg("Cannot init F2C for %s. Number of real atoms is invalid: %ld",
                  mol->name.c_str(), AsLong(mol->atoms.realAtomCount)));
    // The ORCA matrix is full, so the count must reach dim*dim and no mirroring follows.
    const std::int64_t dim = 3 * n;
    FieldStream fs(tag1, tag2);
    char buf[VibLineBuf];
    if (ReadField(buf, sizeof buf, fs, 1) != 0) return VibErr();

    std::int64_t count = 0;
    if (VibSkipTo(fs, buf, sizeof buf, "$hessian") && ReadField(buf, sizeof buf, fs, 0) == 0) {
        const char* p = buf;
        int d = 0;
        // The first line after $hessian must give the dimension 3N; on a mismatch, F2C is left
        // unchanged, since F2CPrepare comes only after this check.
        if (ScanInt(p, d) != ScanOk || d != dim) {
            LogMsg("Invalid matrix dimension %d, expected %ld.\n", d, AsLong(dim));
            return VibFail(fs, " Invalid format.\n");
        }
        // The column numbers of the first block, then the blocks.
        const bool columns = ReadField(buf, sizeof buf, fs, 0) == 0;
        F2CPrepare(*mol);
        // OrcaReadBlocks fills F2C and advances count; a result of 1 is a format failure.
        if (columns &&
            OrcaReadBlocks(fs, buf, sizeof buf, mol->vib.F2C, count, " Invalid string: %s\n") == 1)
            return VibFail(fs, " Invalid format.\n");
    }
    VibClose(fs);
    // A missing $hessian marker or missing blocks leave count at 0 or short of dim*dim, and the
    // read fails here.
    if (count != dim * dim) {
        LogMsg(" %ld force constants have been red, %ld are expected.\n", AsLong(count),
               AsLong(dim * dim));
        return VibErr();
    }
    return VibOk();
}
