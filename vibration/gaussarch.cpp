// Reader of the force constants in a Gaussian archive entry.
//
// The archive is a stream of sections separated by two separators ('\' or '|'),
// items within a section by ',' or one separator; the program wraps its lines at a
// fixed width, so line ends and blanks carry no meaning and a number may be split
// over two lines. After the section that holds "NImag=" come the quadratic force
// constants (lower triangle, row by row), the forces and, in anharmonic runs, the
// cubic constants.
#include "vibration/gaussarch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/fields.h"
#include "core/log.h"
#include "core/parser.h"
#include "molecule/molecule.h"
#include "molecule/vibdata.h"
#include "vibration/ffread.h"
#include "vibration/termscan.h"
#include "vibration/vibio.h"

namespace {
// The archive is read at most this many characters at a time; the parser keeps its
// state from one read to the next.
constexpr std::size_t ArchReadBuf = 100;
// Characters of one item; the next one is a format error.
constexpr std::size_t ArchItemMax = 19;

// Result codes of the format errors; the cubic section adds CubicOffset.
enum ArchError : int {
    ArchTooMany = 101,
    ArchNotNumber = 102,
    ArchTooLong = 103,
    ArchSingleSep = 104,
};
constexpr int CubicOffset = 4;

bool IsSeparator(char c)
{
    return c == '\\' || c == '|';
}

bool IsIgnored(char c)
{
    return c == '\n' || c == '\r' || c == ' ';
}

bool IsEntryStart(const char* line)
{
    return !std::strncmp(line, " 1\\1\\", 5) || !std::strncmp(line, " 1|1|", 5);
}

enum class State { FindNImag, SkipToA, SectionA, SkipB, SectionC, Done };

// The character-level parser of one archive entry.
struct ArchParser {
    int mode = GaussArchF2C;
    State state = State::FindNImag;
    std::size_t matched = 0;      // characters of "NImag=" matched so far
    bool afterSep = false;        // the last counted character was a separator
    std::string item;
    std::int64_t count = 0;       // values stored
    std::int64_t expected = 0;
    TrianglePos pos;              // next F2C position
    Molecule* mol = nullptr;

    // Converts and stores the finished item of the current section; 0 or a code.
    int EndItem()
    {
        const bool cubic = state == State::SectionC;
        const int off = cubic ? CubicOffset : 0;
        double v = 0.0;
        if (!item.empty()) {
            const char* p = item.c_str();
            if (ScanReal(p, v) != ScanOk || *p) return ArchNotNumber + off;
        }
        item.clear();
        if (count >= expected) return ArchTooMany + off;
        if (cubic) {
            mol->vib.F3C.v[static_cast<std::size_t>(count)] = v;
        } else {
            mol->vib.F2C(pos.row, pos.col) = v;
            pos.Advance();
        }
        count++;
        return 0;
    }

    // A character of a section of items; 0, or a format error code.
    int SectionChar(char c)
    {
        const bool cubic = state == State::SectionC;
        const int off = cubic ? CubicOffset : 0;
        const bool collect = cubic || mode == GaussArchF2C;
        if (afterSep) {
            afterSep = false;
            if (!IsSeparator(c)) return ArchSingleSep + off;
            state = cubic || mode == GaussArchF2C ? State::Done : State::SkipB;
            return 0;
        }
        if (c == ',' || IsSeparator(c)) {
            afterSep = IsSeparator(c);
            return collect ? EndItem() : 0;
        }
        if (!collect) return 0;
        if (item.size() >= ArchItemMax) return ArchTooLong + off;
        item += c;
        return 0;
    }

    // Feeds one character; 0, or a format error code.
    int Feed(char c)
    {
        if (IsIgnored(c)) return 0;
        switch (state) {
        case State::FindNImag: {
            static constexpr char Key[] = "NImag=";
            // After a mismatch the search starts again with the next character.
            matched = c == Key[matched] ? matched + 1 : 0;
            if (matched == sizeof Key - 1) {
                state = State::SkipToA;
                afterSep = false;
            }
            return 0;
        }
        case State::SkipToA:
        case State::SkipB:
            if (!IsSeparator(c)) {
                afterSep = false;
            } else if (!afterSep) {
                afterSep = true;
            } else {
                afterSep = false;
                state = state == State::SkipToA ? State::SectionA : State::SectionC;
            }
            return 0;
        case State::SectionA:
        case State::SectionC: return SectionChar(c);
        case State::Done: return 0;
        }
        return 0;
    }
};

// Entry=<n> of the command line; 0 with entry set, 1 after an invalid key or value
// (logged).
int ArchEntry(const InpLine* line, long& entry)
{
    entry = 1;
    if (!line) return 0;
    for (int i = 0; i < line->nkv(); i++) {
        const std::string& key = line->keys[static_cast<std::size_t>(i)];
        const std::string& value = line->values[static_cast<std::size_t>(i)];
        if (key != "Entry") {
            LogMsg("Invalid keyword '%s'\n", key.c_str());
            return 1;
        }
        long v = 0;
        errno = 0;
        if (!TextToInt(value.c_str(), v) || errno == ERANGE || v < 1) {
            LogMsg("Invalid %s value '%s'\n", key.c_str(), value.c_str());
            return 1;
        }
        entry = v;
    }
    return 0;
}
} // namespace

int ReadGaussArch(Molecule* mol, const char* tag1, const char* tag2, int mode,
                  const InpLine* line)
{
    if (!mol) return 1;
    VibAnnounce("Reading Gaussian archive entry for %s", *mol, false);
    const std::int64_t n = VibRealAtoms(*mol);
    if (!n) {
        const long given = AsLong(mol->atoms.realAtomCount);
        if (mode == GaussArchF3C)
            LogMsg("Cannot init F3C matrix for %s. Number of atoms (%ld) is invalid.\n",
                   mol->name.c_str(), given);
        else
            LogMsg("Cannot init F2C matrix for %s. Number of real atoms is invalid: %ld\n",
                   mol->name.c_str(), given);
        return VibErr();
    }
    // An unknown key is refused rather than skipped: a mistyped Entry must not
    // leave the force field of an earlier read in place as if this one succeeded.
    long entry = 1;
    if (ArchEntry(line, entry) != 0) return VibErr();

    ArchParser ps;
    ps.mode = mode;
    ps.mol = mol;
    const std::int64_t dim = 3 * n;
    if (mode == GaussArchF3C) {
        ps.expected = VibCube::Count(dim);
        LogInitializing("F3C", ps.expected);
        VibMake(mol->vib.F3C, dim);
        VibFill(mol->vib.F3C, 0.0);
    } else {
        ps.expected = dim * (dim + 1) / 2;
        LogInitializing("F2C", ps.expected);
        F2CPrepare(*mol);
    }
    FieldStream fs(tag1, tag2);
    char buf[ArchReadBuf];
    if (ReadField(buf, sizeof buf, fs, 1) != 0) return VibErr();

    long found = 0;
    int err = 0;
    while (ReadField(buf, sizeof buf, fs, 0) == 0) {
        // An error in the cubic section is reported after one further read.
        if (err) break;
        if (found < entry) {
            if (!IsEntryStart(buf)) continue;
            LogPrint(" Found archive entry.\n");
            if (++found < entry) continue;
        }
        for (const char* c = buf; *c && !err && ps.state != State::Done; c++) err = ps.Feed(*c);
        if (ps.state == State::Done) break;
        if (err && err < ArchTooMany + CubicOffset) break;
    }
    VibClose(fs);
    if (err) {
        LogPrint(" Format error.\n");
        LogMsg(" Last string: %s", buf);
        VibErr();
        return err;
    }
    if (ps.count != ps.expected) {
        LogMsg(" Expected %ld force constants, but found %ld\n", AsLong(ps.expected),
               AsLong(ps.count));
        return VibErr();
    }
    if (mode == GaussArchF2C) F2CMirror(*mol);
    return VibOk();
}
