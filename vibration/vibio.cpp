// What the force-field and normal-mode readers share.
#include "vibration/vibio.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "molecule/molecule.h"
#include "molecule/vibdata.h"
#include "vibration/termscan.h"

namespace {
// Columns of an ORCA block.
constexpr std::int64_t OrcaBlockCols = 5;
// An IEEE double: 52 bits of mantissa below 11 bits of exponent, all set for NaN and
// infinity.
constexpr int DoubleMantissaBits = 52;
// Applied after shifting the bits right by DoubleMantissaBits, this mask keeps the 11 exponent
// bits.
constexpr std::uint64_t DoubleExponentMask = 0x7ff;
} // namespace

std::int64_t VibRealAtoms(const Molecule& mol)
{
    const std::int64_t n = mol.atoms.realAtomCount;
    // Counts outside 2 to VibAtomMax give 0, which the readers test with !n. For example, a
    // molecule with one real atom gives 0.
    return n >= 2 && n <= VibAtomMax ? n : 0;
}

void VibAnnounce(const char* fmt, const Molecule& mol, bool logFirst)
{
    const std::string text = Msg(fmt, mol.name.c_str());
    // With logFirst false the standard-output text comes first; otherwise the log line is written
    // first.
    if (!logFirst) StdoutText((text + "....").c_str());
    LogPrint((text + "...\n").c_str());
    if (logFirst) StdoutText((text + "....").c_str());
}

int VibErr()
{
    StdoutText("Err\n");
    return 1;
}

int VibOk()
{
    LogPrint("...Ok\n\n");
    StdoutText("Ok\n");
    return 0;
}

void VibClose(FieldStream& fs)
{
    char unused[1];
    // A ReadField call with mode -1 is the closing call; the one-byte buffer only satisfies its
    // signature.
    ReadField(unused, sizeof unused, fs, -1);
}

int VibFormatError(FieldStream& fs, const char* line)
{
    VibClose(fs);
    LogPrint(" Format error.\n");
    LogMsg(" Last string: %s", line);
    return VibErr();
}

int VibFail(FieldStream& fs, const char* text)
{
    VibClose(fs);
    LogPrint(text);
    return VibErr();
}

bool VibSkipTo(FieldStream& fs, char* buf, std::size_t size, const char* text)
{
    // Mode 0 reads the next line. On success buf holds the matching line; on failure it holds
    // whatever was read last.
    while (ReadField(buf, size, fs, 0) == 0)
        if (VibLineIs(buf, text)) return true;
    return false;
}

int ScanReals(const char* line, double* out, int max)
{
    int n = 0;
    while (n < max && ScanReal(line, out[n]) == ScanOk) n++;
    return n;
}

int Fja64Doubles(const char* line, double out[2])
{
    int w[4];
    int n = 0;
    while (n < 4 && ScanInt(line, w[n]) == ScanOk) n++;
    // Three integers, or none, are rejected, as is any other count that cannot be split into whole
    // pairs.
    if (n != 2 && n != 4) return -1;
    for (int k = 0; k < n / 2; k++) {
        // The cast to uint32_t keeps the two's-complement bits of a negative integer, so -1
        // becomes 0xFFFFFFFF rather than being sign-extended into the high word.
        const std::uint64_t lo = static_cast<std::uint32_t>(w[2 * k]);
        const std::uint64_t hi = static_cast<std::uint32_t>(w[2 * k + 1]);
        const std::uint64_t bits = hi << 32 | lo;
        // NaN and infinity would poison every later computation. They are told by
        // their exponent bits, all set: a signalling NaN must not reach a floating-point
        // comparison, which raises the invalid-operation trap.
        if ((bits >> DoubleMantissaBits & DoubleExponentMask) == DoubleExponentMask) return -1;
        // memcpy copies the bit pattern into the double without breaking aliasing rules.
        std::memcpy(&out[k], &bits, sizeof out[k]);
    }
    return n / 2;
}

int OrcaRowLine(const char* line, int& row, double vals[5])
{
    if (ScanInt(line, row) != ScanOk) return -1;
    return ScanReals(line, vals, 5);
}

bool VibLineIs(const char* line, const char* text)
{
    const std::size_t n = std::strlen(text);
    // strncmp fails before line[n] is read unless line holds at least n characters. A line without
    // its line feed does not match, such as the last line of a field or the first part of an
    // over-long line.
    return std::strncmp(line, text, n) == 0 && line[n] == '\n' && line[n + 1] == '\0';
}

int OrcaReadBlocks(FieldStream& fs, char* buf, std::size_t size, VibMatrix& m,
                   std::int64_t& count, const char* badFmt)
{
    const std::int64_t dim = m.dim;
    count = 0;
    std::int64_t c0 = 0;
    // c0 is the first column of the current block: 0, 5, 10 and so on.
    while (c0 < dim) {
        // When the field ends inside a block, the result is still 0 with count short; callers
        // detect this by comparing count with the expected total.
        if (ReadField(buf, size, fs, 0) != 0) return 0;
        int row = 0;
        double v[OrcaBlockCols];
        const int got = OrcaRowLine(buf, row, v);
        // A row with more values than the matrix has columns left would run past it.
        if (got < 1 || row < 0 || row >= dim || c0 + got > dim) {
            LogMsg(badFmt, buf);
            return 1;
        }
        for (int k = 0; k < got; k++) m(row, c0 + k) = v[k];
        count += got;
        // A block ends with the last row. The line that follows, the column numbers of the next
        // block, is read and not checked.
        if (row == dim - 1) {
            c0 += OrcaBlockCols;
            if (c0 < dim && ReadField(buf, size, fs, 0) != 0) return 2;
        }
    }
    return 0;
}

void VibMasses(const Molecule& mol, const char* who, std::vector<double>& masses)
{
    if (!MolCoordMasses(mol, masses))
        Fatal(Msg("%s> No masses were defined for atoms of '%s'", who, mol.name.c_str()));
    // Only every third entry, the first coordinate of each atom, is tested. p / 3 + 1 is the atom
    // number in the message; for example, p = 6 is atom 3.
    for (std::size_t p = 0; p < masses.size(); p += 3)
        if (!(masses[p] > 0.0))
            Fatal(Msg("%s> Invalid mass %g of real atom %ld of %s.", who, masses[p],
                      static_cast<long>(p / 3 + 1), mol.name.c_str()));
}
