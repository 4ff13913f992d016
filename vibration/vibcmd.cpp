// The commands of force fields, normal modes, cubic force fields and
// thermodynamic functions.
#include "vibration/vibcmd.h"

#include <cstring>

#include "core/fatal.h"
#include "core/log.h"
#include "core/parser.h"
#include "molecule/molecule.h"
#include "vibration/f3n.h"
#include "vibration/ffread.h"
#include "vibration/gaussarch.h"
#include "vibration/thermo.h"
#include "vibration/vmod.h"

namespace {
using Reader = int (*)(Molecule*, const char*, const char*);

struct ModeReader {
    const char* word;
    Reader read;
};

// The molecule of w0 after the word-count check; null (after the warning) when it
// is not defined.
Molecule* Named(const InpLine& line, int minWords)
{
    // Fewer words than minWords end the run here, before any molecule lookup, so each handler can
    // read words up to minWords - 1 without checking.
    if (line.nword() < minWords) Fatal(Msg("%s: invalid syntax.\n", line.name.c_str()));
    return MolOfCommand(line, 0);
}

// Declared noreturn because Fatal does not come back, which lets every handler end on this call
// without a return statement.
[[noreturn]] void InvalidMode(const InpLine& line)
{
    Fatal(Msg("%s: invalid mode, job or format type '%s'", line.name.c_str(), line.word(1)));
}

// Modes that read a field need its tags.
void NeedTags(const InpLine& line)
{
    // Three words are the molecule, the mode and at least tag1; tag2 may be absent.
    if (line.nword() < 3)
        Fatal(Msg("%s: invalid number of tags in this mode.", line.name.c_str()));
}

// The reader of w1 among the modes; null when there is none.
Reader Find(const ModeReader* modes, const char* word)
{
    // A linear, case-sensitive search that stops at the entry with a null word, so every table
    // must end with {nullptr, nullptr}.
    for (const ModeReader* m = modes; m->word; m++)
        if (!std::strcmp(m->word, word)) return m->read;
    return nullptr;
}
} // namespace

int F2CCommand(const InpLine& line)
{
    // GAUSSIANARCH is not in this table because its reader takes a job constant and the whole line
    // rather than the two tags alone.
    static constexpr ModeReader Modes[] = {
        {"FREEFC", ReadF2CFree},         {"CFOURFCM", ReadF2CCfourFcm},
        {"ORCAHESS", ReadF2COrcaHess},   {"CFOURLOG", ReadF2CCfourLog},
        {"CFOURFJA64", ReadF2CCfourFja64}, {nullptr, nullptr},
    };
    // Three words are required here, so every F2C mode already has tag1 and none calls NeedTags.
    Molecule* mol = Named(line, 3);
    if (!mol) return 0;
    if (line.words[1] == "GAUSSIANARCH")
        return ReadGaussArch(mol, line.word(2), line.word(3), GaussArchF2C, &line);
    if (Reader r = Find(Modes, line.word(1))) return r(mol, line.word(2), line.word(3));
    InvalidMode(line);
}

int F3CCommand(const InpLine& line)
{
    // Only two words are required because CONVF3N takes no tags; the tagged mode checks its tags
    // with NeedTags.
    Molecule* mol = Named(line, 2);
    if (!mol) return 0;
    if (line.words[1] == "GAUSSIANARCH") {
        NeedTags(line);
        return ReadGaussArch(mol, line.word(2), line.word(3), GaussArchF3C, &line);
    }
    if (line.words[1] == "CONVF3N") {
        // The conversion works on the molecule in place and this command reports 0.
        F3nToF3C(mol);
        return 0;
    }
    InvalidMode(line);
}

int F3NCommand(const InpLine& line)
{
    Molecule* mol = Named(line, 2);
    if (!mol) return 0;
    if (line.words[1] == "IDXLIST") {
        NeedTags(line);
        return ReadF3nIdxList(mol, line.word(2), line.word(3), &line);
    }
    if (line.words[1] == "ORCAVPT2") {
        NeedTags(line);
        return ReadF3nOrcaVpt2(mol, line.word(2), line.word(3));
    }
    if (line.words[1] == "CONVF3C") {
        F3CToF3n(mol);
        return 0;
    }
    InvalidMode(line);
}

int VmodCommand(const InpLine& line)
{
    static constexpr ModeReader Modes[] = {
        {"READFREQ", ReadVmodFreq},     {"READSCALEMC", ReadVmodScaleMC},
        {"ORCAHESS", ReadVmodOrcaHess}, {"CFOURFJA64", ReadVmodCfourFja64},
        {nullptr, nullptr},
    };
    Molecule* mol = Named(line, 2);
    if (!mol) return 0;
    // DIAGF2MC computes the modes from the molecule's F2C with verbose output and takes no tags,
    // so it is tested before the table lookup.
    if (line.words[1] == "DIAGF2MC") return CalcVmod(mol, 1);
    if (Reader r = Find(Modes, line.word(1))) {
        NeedTags(line);
        return r(mol, line.word(2), line.word(3));
    }
    InvalidMode(line);
}

int ThermoCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() < 1) Fatal(Msg("%s: invalid syntax", cmd));
    // Unlike the other commands, THERMO has the job word in w0 and the molecule in w1.
    if (line.words[0] != "STAT") Fatal(Msg("%s: invalid job type '%s'", cmd, line.word(0)));
    if (line.nword() < 2) Fatal(Msg("%s: invalid syntax, name of molecule must be defined", cmd));
    Molecule* mol = MolOfCommand(line, 1);
    if (!mol) return 0;
    return ThermoCalc(mol, &line);
}
