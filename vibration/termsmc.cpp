// Monte-Carlo ranges of GED terms.
#include "vibration/termsmc.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "molecule/gedterms.h"
#include "molecule/molecule.h"
#include "molecule/periodic.h"
#include "numerics/divcheck.h"
#include "vibration/termread.h"
#include "vibration/termscan.h"

namespace {
// A line holds at most McLineMax characters with its line end; the buffer has room
// for one more, which shows that a line is too long.
constexpr std::size_t McLineMax = 500;
// Two bytes beyond McLineMax: a 500-character line with its '\n' has strlen 501 and buf[500] ==
// '\n', so it passes; any longer line leaves another character at buf[500].
constexpr std::size_t McLineBuf = McLineMax + 2;

void CloseBlock()
{
    // Called on every exit after the block is opened in ReadTermsMC, the Fatal exits included.
    ReadBlock(nullptr, 0, nullptr, nullptr, nullptr, 0, -1);
}

// The atom number of a label (C12 gives 12); false when the text is no label.
bool LabelNumber(const std::string& label, std::int64_t& number)
{
    char c1 = ' ', c2 = ' ';
    unsigned long long n = 0;
    // Numbers above INT64_MAX are refused so that the cast cannot wrap to a negative atom number.
    if (ParseAtomLabel(label.c_str(), c1, c2, n) != 0 ||
        n > static_cast<unsigned long long>(INT64_MAX))
        return false;
    number = static_cast<std::int64_t>(n);
    return true;
}

// The numbers of a line as "%d %lf %lf" reads them; an item that is missing stays
// 0, one that is out of range ends the run.
void ReadNumbers(const char* p, int& group, double& a, double& b, const std::string& l1,
                 const std::string& l2)
{
    // start marks where the item now being read begins, so the message quotes the token that
    // failed. For "1 0.5 1e999" it quotes 1e999. On ScanNone the remaining values keep their 0 and
    // the function returns without a message.
    const char* start = p;
    ScanResult r = ScanInt(p, group);
    if (r == ScanOk) {
        start = p;
        r = ScanReal(p, a);
        if (r == ScanOk) {
            start = p;
            r = ScanReal(p, b);
        }
    }
    if (r != ScanRange) return;
    while (*start == ' ' || *start == '\t') start++;
    const std::size_t len = std::strcspn(start, " \t\r\n");
    CloseBlock();
    Fatal(Msg("TERMSMC> Invalid value '%.*s' for term %s-%s.", static_cast<int>(len), start,
              l1.c_str(), l2.c_str()));
}

[[noreturn]] void RangeTooWide(const std::string& l1, const std::string& l2)
{
    CloseBlock();
    Fatal(Msg("TERMSMC> Range of term %s-%s is out of the range of numbers.", l1.c_str(),
              l2.c_str()));
}

// v - lo and v + hi; the run ends when a limit leaves the range of doubles.
void Limits(double v, double lo, double hi, double& min, double& max, const std::string& l1,
            const std::string& l2)
{
    // Both sums are tested before either limit is formed; an overflow ends the run.
    if (SumOverflows(v, -lo) || SumOverflows(v, hi)) RangeTooWide(l1, l2);
    min = v - lo;
    max = v + hi;
}

// The range of one quantity from the reference value v.
void SetRange(int measure, double v, double a, double b, double& min, double& max,
              const std::string& l1, const std::string& l2)
{
    switch (measure) {
    // The two numbers are the limits themselves; v is not used.
    case TermMcAbs:
        min = a;
        max = b;
        break;
    case TermMcPerc:
        // Percentages of the signed value: a negative value gives a minimum above the maximum.
        if (ProdOverflows(v, a) || ProdOverflows(v, b)) RangeTooWide(l1, l2);
        // For v = 2, a = 10 and b = 5, the deviations are 0.2 and 0.1, giving min 1.8 and max 2.1.
        Limits(v, v * a / 100.0, v * b / 100.0, min, max, l1, l2);
        break;
    // For v = 2, a = 0.1 and b = 0.3, the limits are 1.9 and 2.3.
    case TermMcAbsDev: Limits(v, a, b, min, max, l1, l2); break;
    // Any other measure leaves min and max as they were.
    default: break;
    }
}
} // namespace

int ReadTermsMC(Molecule* mol, const char* path, const char* tag1, const char* tag2, int quantity,
                int measure)
{
    if (!mol) return 1;
    const char* name = mol->name.c_str();
    LogMsg("Reading GED terms data for MC of %s. \n", name);
    std::printf("Reading GED terms data for MC of %s....", name);
    std::fflush(stdout);

    char buf[McLineBuf];
    // Mode 1 is used only when both tags are given; otherwise mode 2 reads the whole file at path.
    const bool tagged = tag1 && tag2;
    if (ReadBlock(buf, sizeof buf, tag1, tag2, path, tagged ? 1 : 2, 1) != 0) {
        StdoutText("Err\n");
        return 1;
    }
    while (ReadBlock(buf, sizeof buf, nullptr, nullptr, nullptr, 0, 0) == 0) {
        // Overlong lines are checked before the comment test, so even a long '#' line ends the
        // run.
        if (std::strlen(buf) > McLineMax && buf[McLineMax] != '\n') {
            CloseBlock();
            Fatal(Msg("String '%s'\n is too long! Max allowed length is %d.", buf,
                      static_cast<int>(McLineMax)));
        }
        if (buf[0] == '#') continue;
        const char* p = buf;
        std::string l1, l2;
        if (ScanWord(p, l1) != ScanOk) continue;  // a blank line names no term
        // A missing second label leaves l2 empty, and the label check below then decides.
        ScanWord(p, l2);
        for (const std::string* l : {&l1, &l2})
            if (l->size() > TermLabelMax) {
                CloseBlock();
                Fatal(Msg("String '%s'\n is too long! Max allowed length is %d.", l->c_str(),
                          static_cast<int>(TermLabelMax)));
            }
        int group = 0;
        double a = 0.0, b = 0.0;
        // The numbers are read before the labels are checked, so an out-of-range number ends the
        // run even on a line with unknown atoms.
        ReadNumbers(p, group, a, b, l1, l2);

        std::int64_t n1 = 0, n2 = 0;
        for (const std::string* l : {&l1, &l2})
            if (!LabelNumber(*l, l == &l1 ? n1 : n2)) {
                LogMsg("  Incorrect string. Unknown atom %s \n", l->c_str());
                CloseBlock();
                StdoutText("Err\n");
                return 1;
            }
        // Labels count atoms from 1, while MolFindTerm takes indices from 0: C1 O2 looks up 0 and
        // 1.
        GedTerm* t = MolFindTerm(mol, n1 - 1, n2 - 1);
        if (!t) {
            LogMsg("  Can't find term %s-%s \n", l1.c_str(), l2.c_str());
            CloseBlock();
            StdoutText("Err\n");
            return 1;
        }
        switch (quantity) {
        case TermMcRa:
            t->raMcFlag = group;
            SetRange(measure, t->ra, a, b, t->raMcMin, t->raMcMax, l1, l2);
            break;
        case TermMcAmpl:
            t->amplMcFlag = group;
            // When GedVarAmplScale is set, percentages and deviations refer to amplFactor instead
            // of ampl.
            SetRange(measure, Cfg.GedVarAmplScale ? t->amplFactor : t->ampl, a, b, t->amplMcMin,
                     t->amplMcMax, l1, l2);
            break;
        case TermMcCorr:
            t->corrMcFlag = group;
            SetRange(measure, t->corr, a, b, t->corrMcMin, t->corrMcMax, l1, l2);
            break;
        default: break;
        }
    }
    // Terms stored before a failed line keep their new ranges, because nothing is undone.
    CloseBlock();
    LogPrint("...Ok\n\n");
    StdoutText("Ok\n");
    return 0;
}

int TermsMcCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    // Three words give the molecule, the kind and a file read whole; four give the molecule, the
    // kind and two tags of the input file InpPath.
    if (line.nword() != 3 && line.nword() != 4) Fatal(Msg("%s: incorrect syntax\n", cmd));
    Molecule* mol = MolOfCommand(line, 0);
    // A command without a molecule reads nothing and returns 0.
    if (!mol) return 0;
    struct Kind {
        const char* word;
        int quantity;
        int measure;
    };
    static constexpr Kind Kinds[] = {
        {"RAABS", TermMcRa, TermMcAbs},           {"RAPERC", TermMcRa, TermMcPerc},
        {"RAABSDEV", TermMcRa, TermMcAbsDev},     {"AMPLABS", TermMcAmpl, TermMcAbs},
        {"AMPLPERC", TermMcAmpl, TermMcPerc},     {"AMPLABSDEV", TermMcAmpl, TermMcAbsDev},
        {"CORRABS", TermMcCorr, TermMcAbs},       {"CORRPERC", TermMcCorr, TermMcPerc},
        {"CORRABSDEV", TermMcCorr, TermMcAbsDev},
    };
    for (const Kind& k : Kinds) {
        // Kind words match exactly, including case.
        if (line.words[1] != k.word) continue;
        if (line.nword() == 3)
            return ReadTermsMC(mol, line.word(2), nullptr, nullptr, k.quantity, k.measure);
        return ReadTermsMC(mol, InpPath, line.word(2), line.word(3), k.quantity, k.measure);
    }
    Fatal(Msg("%s: invalid field type '%s'", cmd, line.word(1)));
}
