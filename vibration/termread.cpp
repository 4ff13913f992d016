// GED term input: the GEDTERMS and AMPLITUDES fields and commands.
#include "vibration/termread.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "core/parser.h"
#include "molecule/amplindex.h"
#include "molecule/atoms.h"
#include "molecule/gedterms.h"
#include "molecule/molecule.h"
#include "molecule/periodic.h"
#include "molecule/renum.h"
#include "numerics/divcheck.h"
#include "vibration/dynmodel.h"
#include "vibration/dynweights.h"
#include "vibration/termmerge.h"
#include "vibration/termscan.h"

namespace {
// A field line holds at most TermLineMax characters with its line end; the buffer
// has room for one more, which shows that a line is too long.
constexpr std::size_t TermLineMax = 500;
constexpr std::size_t TermLineBuf = TermLineMax + 2;
// Separators of the GTRM and FREEU term lines.
constexpr const char* TermSeps = " \t\r\n";
// Tokens of a GTRM or FREEU line that are looked at.
constexpr std::size_t TermTokenMax = 8;
// Largest real-atom count whose pair count n(n-1)/2 still fits an int64.
constexpr std::int64_t TermAtomMax = 3037000499;

[[noreturn]] void TooLong(const char* text, std::size_t limit)
{
    Fatal(
        Msg("String '%s'\n is too long! Max allowed length is %d.", text, static_cast<int>(limit)));
}

// A real token: written with a '.', read whole, and finite (an out-of-range value
// is an invalid one).
bool RealToken(const std::string& tok, double& v)
{
    return IsRealText(tok.c_str()) && TextToReal(tok.c_str(), v) && std::isfinite(v);
}

// An integer token for strtol in base 0 that fits a long.
bool IntToken(const std::string& tok, long& v)
{
    if (!IsIntText(tok.c_str())) return false;
    errno = 0;
    return TextToInt(tok.c_str(), v) && errno != ERANGE;
}

enum class LineKind { Comment, Renum, AUnits, Term };

// The same classification in both passes of both readers: a '#' in the first
// column makes a comment; after leading white space, "RENUM" and "a-Units" open
// their lines; everything else, a blank line too, is a term line.
LineKind Classify(const char* line)
{
    if (line[0] == '#') return LineKind::Comment;
    const char* p = line;
    while (*p && std::strchr(" \f\n\r\t\v", *p)) p++;
    if (!std::strncmp(p, "RENUM", 5)) return LineKind::Renum;
    if (!std::strncmp(p, "a-Units", 7)) return LineKind::AUnits;
    return LineKind::Term;
}

// The next line of the field into buf; false at its end. An overlong line ends the run.
bool NextLine(char* buf, FieldStream& fs)
{
    if (ReadField(buf, TermLineBuf, fs, 0) != 0) return false;
    const std::size_t len = std::strlen(buf);
    if (len > TermLineMax && buf[TermLineMax] != '\n') {
        char unused[1];
        ReadField(unused, sizeof unused, fs, -1);
        TooLong(buf, TermLineMax);
    }
    return true;
}

// The common end of a format error: the field is closed, the line shown, "Err".
int FormatError(FieldStream& fs, const char* line)
{
    char unused[1];
    ReadField(unused, sizeof unused, fs, -1);
    LogPrint(" Format error.\n");
    LogMsg(" Last string: %s", line);
    StdoutText("Err\n");
    return 1;
}

// Once every basic pseudoconformer of a dynamic parent has its terms, the parent's
// added pseudoconformers get theirs.
void CompleteDynamicParent(const Molecule& mol)
{
    Molecule* parent = mol.parent;
    if (parent && parent->kind == MolKindDynamic && DynAmplReady(parent)) GedDynVibr(parent);
}

struct Scratch {
    std::vector<GedTerm> recs;
    TermSymbols sym;

    void Resize(std::size_t n)
    {
        GedTerm blank;
        blank.termWord0 = 1;
        blank.raGroup = -1;
        blank.amplGroup = -1;
        FatalOnAllocFail([&] {
            recs.assign(n, blank);
            sym.i1.assign(n, ' ');
            sym.j1.assign(n, ' ');
            sym.i2.assign(n, ' ');
            sym.j2.assign(n, ' ');
        });
    }
    void Truncate(std::size_t n)
    {
        recs.resize(n);
        sym.i1.resize(n);
        sym.j1.resize(n);
        sym.i2.resize(n);
        sym.j2.resize(n);
    }
    // Record k from a parsed line, atoms made 0-based.
    void Store(std::size_t k, const TermLine& t)
    {
        GedTerm& r = recs[k];
        r.atomI = t.atomI - 1;
        r.atomJ = t.atomJ - 1;
        r.ra = t.ra;
        r.ampl = t.ampl;
        r.corr = t.corr;
        r.asym = t.asym;
        r.raGroup = t.raGroup;
        r.amplGroup = t.amplGroup;
        sym.i1[k] = t.i1;
        sym.j1[k] = t.j1;
        sym.i2[k] = t.i2;
        sym.j2[k] = t.j2;
    }
};

// Both readers: GEDTERMS (gtrm) or AMPLITUDES in an AmplFormat layout.
int ReadTerms(Molecule* mol, const char* tag1, const char* tag2, bool gtrm, int format)
{
    if (!mol) return 1;
    const char* name = mol->name.c_str();
    if (gtrm) {
        LogMsg("Reading GED terms of %s.\n", name);
        std::printf("Reading GED terms of %s....", name);
    } else {
        LogMsg("Reading GED ampl/corr/a data for %s.\n", name);
        std::printf("Reading GED ampl/corr/a data for %s....", name);
    }
    std::fflush(stdout);

    char buf[TermLineBuf];
    char unused[1];
    std::vector<RenumPair> pairs;
    int aunits = AUnitsNone;
    std::size_t count = 0;
    {
        FieldStream fs(tag1, tag2);
        if (ReadField(buf, sizeof buf, fs, 1) != 0) {
            StdoutText("Err\n");
            return 1;
        }
        while (NextLine(buf, fs)) {
            switch (Classify(buf)) {
            case LineKind::Comment: break;
            case LineKind::Renum:
                if (const int rc = ParseRenum(buf, pairs); rc != 0) {
                    LogMsg(gtrm ? "  Invalid RENUM command (ret=%d)"
                                : "  Invalid RENUM command (ret=%d)\n",
                           rc);
                    return FormatError(fs, buf);
                }
                break;
            case LineKind::AUnits:
                if (const int rc = ParseAUnits(buf, "a-Units", aunits); rc != 0) {
                    LogMsg("  Invalid a-Units keyword (ret=%d)\n", rc);
                    return FormatError(fs, buf);
                }
                break;
            case LineKind::Term: count++; break;
            }
        }
        ReadField(unused, sizeof unused, fs, -1);
    }
    if (gtrm) {
        const std::int64_t n = mol->atoms.realAtomCount;
        const std::int64_t expected = n >= 1 && n <= TermAtomMax ? n * (n - 1) / 2 : -1;
        if (expected < 0 || static_cast<std::uint64_t>(expected) != count) {
            LogMsg("Invalid number of terms. Expected %ld, but found %d.\n",
                   static_cast<long>(expected), static_cast<int>(count));
            StdoutText("Err\n");
            return 1;
        }
    }

    Scratch s;
    s.Resize(count);
    std::size_t k = 0;
    {
        FieldStream fs(tag1, tag2);
        if (ReadField(buf, sizeof buf, fs, 1) != 0) {
            StdoutText("Err\n");
            return 1;
        }
        while (NextLine(buf, fs)) {
            if (Classify(buf) != LineKind::Term) continue;
            if (k >= count) break;  // the file grew between the passes
            TermLine t;
            std::string bad;
            if (gtrm) {
                if (const int rc = ParseTermString(buf, t); rc != 0) {
                    LogMsg("Invalid GED term string (ret=%d).\n", rc);
                    return FormatError(fs, buf);
                }
                s.Store(k++, t);
                continue;
            }
            switch (format) {
            case AmplFreeU:
                if (const int rc = ParseTermStringU(buf, t); rc != 0) {
                    LogMsg("Invalid GED term string (ret=%d).\n", rc);
                    return FormatError(fs, buf);
                }
                break;
            case AmplShrinkU:
                switch (ParseShrinkLine(buf, t, bad)) {
                case 0: break;
                case 1: LogMsg("Invalid GED term string: %s\n", buf); return FormatError(fs, buf);
                default:
                    LogMsg("Invalid SHRINK format. Unknown atom '%s'\n", bad.c_str());
                    return FormatError(fs, buf);
                }
                break;
            case AmplSorvel:
                switch (ParseSorvelLine(buf, t, bad)) {
                case 0: break;
                case 1: LogMsg("Invalid format of string '%s'\n", buf); return FormatError(fs, buf);
                default:
                    LogMsg("Invalid Sorvel format. Unknown atom '%s'\n", bad.c_str());
                    return FormatError(fs, buf);
                }
                break;
            default: LogMsg("Invalid input format=%d\n", format); return FormatError(fs, buf);
            }
            s.Store(k++, t);
        }
        ReadField(unused, sizeof unused, fs, -1);
    }
    if (k < count) s.Truncate(k);  // the file shrank between the passes
    if (!gtrm && format == AmplSorvel && aunits == AUnitsNone) aunits = AUnitsKpm3;

    if (UpdEdTerms(mol, s.recs, s.sym, pairs, aunits) != 0) {
        LogPrint(" Updating ED terms has failed!\n");
        StdoutText("Err\n");
        return 1;
    }
    if ((mol->atoms.geomFlags & GeomAtomsMade) && (mol->terms.termFlags & TermsMade))
        MolBuildAmplIndex(mol);
    if (gtrm) {
        mol->terms.termFlags |= TermsRaReady;
    } else {
        mol->terms.termFlags |= TermsGeomChanged;
        MolUpdateTerms(mol);
    }
    CompleteDynamicParent(*mol);
    LogPrint("...Ok\n\n");
    StdoutText("Ok\n");
    return 0;
}

// The command checks shared by GEDTERMS and AMPLITUDES; null when the molecule is
// not defined (after the warning).
Molecule* CommandMolecule(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() < 3) Fatal(Msg("%s: invalid syntax.\n", cmd));
    return MolOfCommand(line, 0);
}
} // namespace

bool TermAtomLabel(const char* text, char& c1, char& c2, std::int64_t& number)
{
    char a = ' ', b = ' ';
    unsigned long long n = 0;
    if (ParseAtomLabel(text, a, b, n) != 0) return false;
    // The symbol must be one of the periodic table as written: it is compared with
    // the molecule's symbols, or becomes one.
    if (ElementZ(a, b) <= 0 || n > static_cast<unsigned long long>(INT64_MAX)) return false;
    c1 = a;
    c2 = b;
    number = static_cast<std::int64_t>(n);
    return true;
}

int ParseTermString(const char* line, TermLine& t)
{
    t = TermLine{};
    if (!line[0]) return 1;
    if (line[0] == '#') return 3;
    std::vector<std::string> tok = SplitWords(line, TermSeps);
    if (tok.size() > TermTokenMax) tok.resize(TermTokenMax);
    const std::size_t n = tok.size();
    if (n < 1) return 4;
    if (!TermAtomLabel(tok[0].c_str(), t.i1, t.i2, t.atomI)) return 9;
    if (n < 2) return 5;
    if (!TermAtomLabel(tok[1].c_str(), t.j1, t.j2, t.atomJ)) return 10;
    if (n < 3) return 6;
    if (!RealToken(tok[2], t.ra)) return 11;
    if (n < 4) return 7;
    if (!RealToken(tok[3], t.ampl)) return 12;
    if (n < 5) return 8;
    if (!RealToken(tok[4], t.corr)) return 13;
    long g = 0;
    if (n >= 6) {
        if (RealToken(tok[5], t.asym)) {
            // A token 7 that is no integer is passed over; token 8 may still follow.
            if (n >= 7 && IntToken(tok[6], g)) t.raGroup = g;
            if (n >= 8 && IntToken(tok[7], g)) t.amplGroup = g;
        } else if (IntToken(tok[5], g)) {
            t.raGroup = g;
            if (n >= 7 && IntToken(tok[6], g)) t.amplGroup = g;
        }
    }
    return 0;
}

int ParseTermStringU(const char* line, TermLine& t)
{
    t = TermLine{};
    if (!line[0]) return 1;
    if (line[0] == '#') return 3;
    std::vector<std::string> tok = SplitWords(line, TermSeps);
    if (tok.size() > TermTokenMax) tok.resize(TermTokenMax);
    const std::size_t n = tok.size();
    if (n < 1) return 4;
    if (!TermAtomLabel(tok[0].c_str(), t.i1, t.i2, t.atomI)) return 9;
    if (n < 2) return 5;
    if (!TermAtomLabel(tok[1].c_str(), t.j1, t.j2, t.atomJ)) return 10;
    if (n < 3) return 6;  // the distance column: present, not read
    if (n < 4) return 7;
    if (!RealToken(tok[3], t.ampl)) return 11;
    if (n < 5) return 8;
    if (!RealToken(tok[4], t.corr)) return 12;
    long g = 0;
    if (n >= 7) {
        if (!RealToken(tok[5], t.asym)) return 13;
        if (!IntToken(tok[6], g)) return 14;
        t.amplGroup = g;
    } else if (n == 6) {
        if (RealToken(tok[5], t.asym)) return 0;
        if (!IntToken(tok[5], g)) return 15;
        t.amplGroup = g;
    }
    return 0;
}

int ParseShrinkLine(const char* line, TermLine& t, std::string& bad)
{
    t = TermLine{};
    // "  %d  %s  %s  %lf  %lf  %lf  %lf  %lf  %ld": an index, two labels, r_a, l,
    // two numbers not used, the correction and an optional group.
    const char* p = line;
    int index = 0;
    std::string li, lj;
    double v[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    long group = 0;
    int items = 0;
    if (ScanInt(p, index) == ScanOk) {
        items++;
        if (ScanWord(p, li) == ScanOk) {
            items++;
            if (li.size() > TermLabelMax) TooLong(li.c_str(), TermLabelMax);
            if (ScanWord(p, lj) == ScanOk) {
                items++;
                if (lj.size() > TermLabelMax) TooLong(lj.c_str(), TermLabelMax);
                for (double& x : v) {
                    if (ScanReal(p, x) != ScanOk) break;
                    items++;
                }
                // An optional group that does not fit is an invalid value, not a missing one.
                if (items == 8) {
                    const ScanResult g = ScanLong(p, group);
                    if (g == ScanRange) return 1;
                    if (g == ScanOk) items++;
                }
            }
        }
    }
    if (items < 8) return 1;
    if (!TermAtomLabel(li.c_str(), t.i1, t.i2, t.atomI)) {
        bad = li;
        return 2;
    }
    if (!TermAtomLabel(lj.c_str(), t.j1, t.j2, t.atomJ)) {
        bad = lj;
        return 2;
    }
    t.ra = v[0];
    t.ampl = v[1];
    t.corr = v[4];
    if (items == 9) t.amplGroup = group;
    return 0;
}

int ParseSorvelLine(const char* line, TermLine& t, std::string& bad)
{
    t = TermLine{};
    const char* p = line;
    std::string pair;
    if (ScanWord(p, pair) != ScanOk) return 1;
    if (pair.size() > TermLabelMax) TooLong(pair.c_str(), TermLabelMax);
    // The two labels: the token split at '-', empty parts skipped.
    const std::vector<std::string> parts = SplitWords(pair, "-");
    if (parts.size() != 2) return 1;
    const char* close = std::strchr(line, ')');
    if (!close) return 1;
    // "%lf" nine times, then an optional "%ld".
    const char* q = close + 1;
    double v[9];
    int got = 0;
    while (got < 9 && ScanReal(q, v[got]) == ScanOk) got++;
    // The correction is the difference of the first and the third number.
    if (got < 9 || SumOverflows(v[0], -v[2])) return 1;
    long group = 0;
    const ScanResult g = ScanLong(q, group);
    if (g == ScanRange) return 1;
    if (!TermAtomLabel(parts[0].c_str(), t.i1, t.i2, t.atomI)) {
        bad = parts[0];
        return 2;
    }
    if (!TermAtomLabel(parts[1].c_str(), t.j1, t.j2, t.atomJ)) {
        bad = parts[1];
        return 2;
    }
    t.ra = v[2];
    t.ampl = v[7];
    t.corr = v[0] - v[2];
    t.asym = v[8];
    if (g == ScanOk) t.amplGroup = group;
    return 0;
}

int ParseAUnits(const char* line, const char* keyword, int& code)
{
    InpLine l;
    if (ParseLine(line, l) != 0) return 1;
    int rc = 0;
    if (l.name != keyword) {
        rc = 2;
    } else if (l.nword() < 1) {
        rc = 3;
    } else {
        static constexpr const char* Units[] = {"kA3", "kpm3", "c3pm3", "MoAm1"};
        rc = 4;
        for (int u = 0; u < 4; u++)
            if (l.words[0] == Units[u]) {
                code = u + 1;
                rc = 0;
            }
    }
    FreeLine(l);
    return rc;
}

int ReadGedTerms(Molecule* mol, const char* tag1, const char* tag2)
{
    return ReadTerms(mol, tag1, tag2, true, 0);
}

int ReadGedAmpl(Molecule* mol, const char* tag1, const char* tag2, int format)
{
    return ReadTerms(mol, tag1, tag2, false, format);
}

int GedTermsCommand(const InpLine& line)
{
    Molecule* mol = CommandMolecule(line);
    if (!mol) return 0;
    if (line.words[1] != "GTRM")
        Fatal(Msg("%s: invalid mode, job or format type '%s'", line.name.c_str(), line.word(1)));
    return ReadGedTerms(mol, line.word(2), line.word(3));
}

int AmplitudesCommand(const InpLine& line)
{
    Molecule* mol = CommandMolecule(line);
    if (!mol) return 0;
    static constexpr const char* Formats[] = {"FREEU", "SHRINKU", "SORVEL"};
    for (int f = 0; f < 3; f++)
        if (line.words[1] == Formats[f]) return ReadGedAmpl(mol, line.word(2), line.word(3), f + 1);
    Fatal(Msg("%s: invalid mode, job or format type '%s'", line.name.c_str(), line.word(1)));
}
