// The ZMATRIX and SET commands.
#include "molecule/zmcmd.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "molecule/molecule.h"
#include "molecule/molprm.h"
#include "molecule/zmatrix.h"
#include "molecule/zmbuild.h"
#include "molecule/zmcard.h"
#include "numerics/vector.h"

namespace {
// A z-matrix line: 501 characters and the terminating zero.
constexpr std::size_t ZmLineSize = 502;
} // namespace

int ZmRead(Molecule& mol, const char* tag1, const char* tag2)
{
    // Progress goes to both the log and the console; the flush makes the unfinished console line
    // show while the field is read.
    LogMsg("Reading z-matrix of %s. \n", mol.name.c_str());
    std::printf("Reading z-matrix of %s....", mol.name.c_str());
    std::fflush(stdout);

    char buf[ZmLineSize];
    FieldStream fs(tag1, tag2);
    // The calls to ReadField follow a fixed order: mode 1 opens the field before the loop, mode 0
    // reads each line, and mode -1 after the loop ends the read. A nonzero result from the first
    // call stops here with Err, before any card is parsed.
    if (ReadField(buf, sizeof buf, fs, 1) != 0) {
        StdoutText("Err\n");
        return 1;
    }
    std::vector<ZmCard> cards;
    std::vector<ZmVar> vars;
    while (ReadField(buf, sizeof buf, fs, 0) == 0) {
        // Lines starting with '#' and blank lines are skipped before parsing, so they are never
        // reported as unrecognised.
        if (buf[0] == '#' || is_blank(buf)) continue;
        ZmCard card;
        ZmVar var;
        switch (ZmParseCard(buf, card, var)) {
        case 1:
            // Cards hold reference atoms as written, counted from 1, and an unwritten one stays 0.
            // Subtracting 1 gives indices counted from 0, with -1 for the unwritten ones, as RFZM
            // expects. For example, "H 1 0.96" gives refAtom1 0 and refAtom2 and refAtom3 -1. The
            // clamped lower limit of -2147483647 lets this step run without overflow.
            card.refAtom1 -= 1;
            card.refAtom2 -= 1;
            card.refAtom3 -= 1;
            cards.push_back(std::move(card));
            break;
        case 2: vars.push_back(var); break;
        // An unrecognised line is only warned about and skipped, so the remaining lines are still
        // read.
        default:
            LogPrint("Warning, unrecognized string in Z-matrix:\n");
            LogMsg("  %s", buf);
            break;
        }
    }
    ReadField(buf, sizeof buf, fs, -1);

    if (Cfg.debug > 0) {
        LogMsg("  %d strings in base field of Zm. \n", static_cast<int>(cards.size()));
        LogMsg("  %d strings in var  field of Zm. \n", static_cast<int>(vars.size()));
    }
    // Cards and variables are collected first and handed over together. On failure RFZM has
    // already logged the error and left the molecule unchanged.
    if (RFZM(mol, cards.data(), vars.data(), static_cast<int>(cards.size()),
             static_cast<int>(vars.size())) != 0) {
        LogPrint(" Z-matrix error.\n");
        StdoutText("Err\n");
        return 1;
    }
    // A pseudoconformer's new z-matrix may complete the geometry of its dynamic
    // parent's added pseudoconformers and changes its weights.
    if (mol.parent && mol.parent->kind == MolKindDynamic) MolDynZmatrixRead(mol.parent);
    LogPrint("...Ok\n\n");
    StdoutText("Ok\n");
    return 0;
}

int ZmCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    // The line needs at least three words: the molecule, the mode and the field tags.
    if (line.nword() < 3) Fatal(Msg("%s: invalid syntax.\n", cmd));
    Molecule* mol = MolOfCommand(line, 0);
    if (!mol) return 0;
    if (line.words[1] != "FREEZM")
        Fatal(Msg("%s: invalid mode, job or format type '%s'", cmd, line.word(1)));
    return ZmRead(*mol, line.word(2), line.word(3));
}

namespace {
// One SET keyword: how many atom numbers the line must carry and which parameter family it
// changes. Synonyms share a row layout.
struct SetKind {
    const char* word;
    int atoms;      // atoms on the line
    int type;       // parameter type
};

constexpr SetKind SetKinds[] = {
    {"BOND", 2, PrmBond}, {"DIST", 2, PrmBond}, {"DISTANCE", 2, PrmBond},
    {"ANGLE", 3, PrmAngle}, {"ANG", 3, PrmAngle},
    {"TORSION", 4, PrmDihedral}, {"TORS", 4, PrmDihedral},
};

// A dynamic molecule's geometry and terms live in its pseudoconformers, each with
// its own z-matrix and terms: SET has no one parameter of the molecule to change.
void RefuseDynamic(const Molecule& mol, const char* w0, const char* w1)
{
    if (mol.kind == MolKindDynamic)
        Fatal(Msg("SET=%s,%s: '%s' is a dynamic molecule: set the parameter in its pseudoconformers.", w0, w1,
                  w1));
}

// The molecule named by w1, or null after the warning.
Molecule* SetMolecule(const InpLine& line)
{
    return MolOfCommand(line, 1);
}

void SetZmPrm(const InpLine& line, const SetKind& k)
{
    const char* cmd = line.name.c_str();
    const char* w0 = line.word(0);
    if (line.nword() < 2) Fatal(Msg("%s=%s: molecule name not defined.", cmd, w0));
    Molecule* mol = SetMolecule(line);
    if (!mol) return;
    const char* w1 = line.word(1);
    RefuseDynamic(*mol, w0, w1);
    // A parameter can be looked up only after a z-matrix has been built for this molecule.
    if (!(mol->zm.zmFlags & ZmMade))
        Fatal(Msg("%s=%s,%s: geometry for this molecule has not been initialized.", cmd, w0, w1));
    if (line.nreal() < 1) Fatal(Msg("%s=%s,%s: value is not defined.", cmd, w0, w1));
    // The count of integers must match the keyword exactly. For example, ANGLE with four atom
    // numbers is refused.
    if (line.nint() != k.atoms) {
        if (k.atoms == 2)
            Fatal(Msg("%s=%s,%s: invalid number of atoms; must be 2.", cmd, w0, w1));
        Fatal(Msg("%s=%s,%s: invalid number of atoms, must be %d.", cmd, w0, w1, k.atoms));
    }
    // Atom numbers on the line are counted from 1, so the valid range is 1 to atomCount.
    for (long a : line.ints)
        if (a < 1 || a > mol->atoms.atomCount)
            Fatal(Msg("%s=%s,%s: invalid atom number %ld", cmd, w0, w1, a));
    const long a = line.ints[0], b = line.ints[1];
    const long c = k.atoms > 2 ? line.ints[2] : 0;
    const long d = k.atoms > 3 ? line.ints[3] : 0;
    // The atoms are mapped to an index in the family of independent parameters. A negative index
    // means the atoms name no free parameter.
    const std::int64_t index = MolFindZmPrm(mol, a, b, c, d);
    if (index < 0) {
        if (k.atoms == 2)
            Fatal(Msg("%s=%s,%s: Distance (%ld,%ld) does not correspond to any independent "
                      "parameter.",
                      cmd, w0, w1, a, b));
        if (k.atoms == 3)
            Fatal(Msg("%s=%s,%s: angle (%ld,%ld,%ld) does not correspond to any independent "
                      "parameter.",
                      cmd, w0, w1, a, b, c));
        Fatal(Msg("%s=%s,%s: torsion (%ld,%ld,%ld,%ld) does not correspond to any independent "
                  "parameter.",
                  cmd, w0, w1, a, b, c, d));
    }
    // The new value passes the check a z-matrix card's value passes: a negative
    // distance or an angle out of its range is refused, never mirrored or wrapped.
    double value = line.reals[0];
    // Any type other than bond or angle falls through to the dihedral family and kind, which
    // matches the table's three types.
    const ZmFamily& fam = k.type == PrmBond    ? mol->zm.bond
                          : k.type == PrmAngle ? mol->zm.angle
                                               : mol->zm.dihedral;
    const ZmValueKind kind = k.type == PrmBond    ? ZmValueKind::Distance
                             : k.type == PrmAngle ? ZmValueKind::Angle
                                                  : ZmValueKind::Dihedral;
    const std::size_t i = static_cast<std::size_t>(index);
    std::string fault;
    // An index beyond the family's names gives an empty name, so the complaint reads like one for
    // a value written on a card.
    if (ZmValueCheck(kind, i < fam.names.size() ? fam.names[i] : std::string(), value, fault))
        Fatal(Msg("%s=%s,%s: %s", cmd, w0, w1, fault.c_str()));
    // Angles and torsions are given in degrees and stored in radians. For example, 104.5 becomes
    // 104.5 / 57.29578, about 1.8239. Distances are passed on unchanged.
    if (k.type != PrmBond) value /= DegPerRad;
    MolSetPrm(mol, k.type, static_cast<std::uint64_t>(index), value);
}

void SetAllRCorr(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    const char* w0 = line.word(0);
    if (line.nword() < 2) Fatal(Msg("%s=%s: molecule is not defined.", cmd, w0));
    Molecule* mol = SetMolecule(line);
    if (!mol) return;
    const char* w1 = line.word(1);
    RefuseDynamic(*mol, w0, w1);
    // The correlation terms must already exist, because every correlation parameter is set to the
    // one value.
    if (!(mol->terms.termFlags & TermsMade))
        Fatal(Msg("%s=%s,%s: ED terms for this molecule have not been initialized.", cmd, w0, w1));
    if (line.nreal() < 1) Fatal(Msg("%s=%s,%s: value is not defined.", cmd, w0, w1));
    MolSetAllPrm(mol, PrmCorr, line.reals[0]);
}
} // namespace

int SetCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() < 1) Fatal(Msg("%s: invalid syntax.\n", cmd));
    const char* w0 = line.word(0);
    // Keywords are matched by exact, case-sensitive comparison, in table order.
    for (const SetKind& k : SetKinds)
        if (!std::strcmp(k.word, w0)) {
            SetZmPrm(line, k);
            return 0;
        }
    // ALLRCORR is the only keyword outside the table; any other word ends the run.
    if (!std::strcmp(w0, "ALLRCORR")) {
        SetAllRCorr(line);
        return 0;
    }
    Fatal(Msg("%s: invalid mode, job or format type '%s'", cmd, w0));
}
