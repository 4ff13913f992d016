// Internal geometric parameters: the INPVORN lists and their current values.
#include "molecule/geomprm.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "molecule/atoms.h"
#include "molecule/geometry.h"
#include "molecule/molecule.h"
#include "molecule/zmatrix.h"
#include "molecule/zmxyz.h"

namespace {
// Lines hold at most 500 characters with their line end; one more read character
// shows that a line is too long.
constexpr std::size_t GeomLineMax = 500;
constexpr std::size_t GeomLineBuf = GeomLineMax + 2;

struct TypeWord {
    const char* word;
    std::int32_t type;
};
// Words are matched exactly and case-sensitively; three spellings give a distance.
constexpr TypeWord TypeWords[] = {
    {"bond", GeomPrmDistance}, {"dist", GeomPrmDistance}, {"distance", GeomPrmDistance},
    {"angle", GeomPrmAngle},   {"torsion", GeomPrmTorsion}, {"o-o-p", GeomPrmOop},
};

int AtomsOf(std::int32_t type)
{
    // Any type other than distance and angle takes four atoms.
    return type == GeomPrmDistance ? 2 : (type == GeomPrmAngle ? 3 : 4);
}

// A whole integer of the 32-bit range (an atom number: one above the lowest, so that
// the number minus 1 fits as well).
bool Int32Of(const std::string& tok, std::int32_t& v)
{
    long x = 0;
    // INT32_MIN itself is refused, so subtracting 1 from the atom number cannot overflow.
    if (!TextToInt(tok.c_str(), x) || x <= INT32_MIN || x > INT32_MAX) return false;
    v = static_cast<std::int32_t>(x);
    return true;
}

// A real written with '.', finite and within the magnitudes a value may have.
bool RealOf(const std::string& tok, double& v)
{
    if (!IsRealText(tok.c_str()) || !TextToReal(tok.c_str(), v)) return false;
    return std::isfinite(v) && std::fabs(v) <= GeomPrmValueMax;
}

bool SigmaOf(const std::string& tok, double& v)
{
    // Zero is accepted; a nonzero sigma must be at least GeomPrmSigmaMin in size. A token that
    // fails here is then tried as a group number.
    return RealOf(tok, v) && (v == 0.0 || std::fabs(v) >= GeomPrmSigmaMin);
}

void CloseBlock()
{
    // The call with -1 ends the block reading that GeomPrmRead opened with 1 and read with 0;
    // every exit after a successful open calls this.
    ReadBlock(nullptr, 0, nullptr, nullptr, nullptr, 0, -1);
}

// The list of the molecule that a command of the given name reads.
std::vector<GeomPrm>* ListOf(Molecule& mol, const std::string& cmd)
{
    if (cmd == "VIBINTC") return &mol.lists.vibInt;
    if (cmd == "RESTRGEOM") return &mol.lists.restrGeom;
    if (cmd == "PRTGEOM") return &mol.lists.prtGeom;
    if (cmd == "CONFGEOM") return &mol.lists.confGeom;
    // Any other command name gives null, which GeomListCommand treats as fatal.
    return nullptr;
}
} // namespace

int GeomPrmParse(const char* line, GeomPrm* prm)
{
    if (!prm) Fatal("Internal error.");
    *prm = GeomPrm{};
    // Return codes: 0 parsed, possibly incomplete; 1 empty; 2 blank; 3 unknown type; 4 bad atom; 5
    // bad value; 6 bad sigma or group; 7 bad group after a sigma.
    if (!line || !*line) return 1;
    const std::vector<std::string> tok = SplitWords(line, " \t\r\n");
    if (tok.empty()) return 2;
    std::size_t at = 0;
    for (const TypeWord& w : TypeWords)
        if (tok[0] == w.word) prm->type = w.type;
    // The type stays 0 from the reset when no word matched.
    if (!prm->type) {
        LogMsg(" Unknown type of internal geometrical parameter '%s'\n", tok[0].c_str());
        return 3;
    }
    at++;
    const double unit = prm->type == GeomPrmDistance ? 1.0 : DegPerRad;
    for (int a = 0; a < AtomsOf(prm->type); a++, at++) {
        // A line may stop after any field; missing atoms, value, sigma and group keep their
        // defaults and the result is still 0.
        if (at >= tok.size()) return 0;
        std::int32_t n = 0;
        if (!Int32Of(tok[at], n)) {
            LogMsg(" Invalid atom number '%s'\n", tok[at].c_str());
            return 4;
        }
        // Atom numbers are 1-based in the text and stored 0-based.
        prm->atoms[a] = n - 1;
    }
    if (at >= tok.size()) return 0;
    double v = 0.0;
    if (!RealOf(tok[at], v)) {
        LogMsg(" Invalid value '%s' for parameter\n", tok[at].c_str());
        return 5;
    }
    // Angles are converted to radians. Example: "angle 1 2 3 109.5" stores atoms 0, 1, 2 and
    // 109.5/DegPerRad.
    prm->inValue = v / unit;
    if (++at >= tok.size()) return 0;
    std::int32_t g = 0;
    // The token after the value is a sigma if it is a real with '.', otherwise a group. Example:
    // "bond 1 2 1.09 3" takes 3 as the group, while "bond 1 2 1.09 0.0 3" takes sigma 0 and group
    // 3.
    if (SigmaOf(tok[at], v)) {
        prm->inSigma = v / unit;
        if (++at >= tok.size()) return 0;
        if (!Int32Of(tok[at], g)) {
            LogMsg(" Invalid group number '%s' for parameter\n", tok[at].c_str());
            return 7;
        }
    } else if (!Int32Of(tok[at], g)) {
        LogMsg(" Invalid stdev or group number '%s' for parameter\n", tok[at].c_str());
        return 6;
    }
    prm->group = g;
    return 0;
}

int GeomPrmRead(Molecule* mol, const char* path, const char* openTag, const char* closeTag,
                std::vector<GeomPrm>& list)
{
    if (!mol) return 1;
    const char* name = mol->name.c_str();
    LogMsg("Reading geometrical parameters for %s\n", name);
    std::printf("Reading geometrical parameters for %s....", name);
    std::fflush(stdout);
    if (!(mol->atoms.geomFlags & GeomAtomsMade)) {
        LogMsg("  Atoms for %s are not initialized.\n", name);
        StdoutText("Err\n");
        return 1;
    }
    // The list is emptied first, so every failure leaves it empty.
    list.clear();
    char buf[GeomLineBuf];
    const bool tagged = openTag && closeTag;
    // With both tags, the block between them is read from path; otherwise the call uses the other
    // block kind on the file named by openTag, or by path when openTag is null.
    if (ReadBlock(buf, sizeof buf, openTag, closeTag, tagged ? path : (openTag ? openTag : path),
                  tagged ? 1 : 2, 1) != 0) {
        StdoutText("Err\n");
        return 1;
    }
    int lines = 0, p = 0;
    std::vector<GeomPrm> read;
    while (ReadBlock(buf, sizeof buf, nullptr, nullptr, nullptr, 0, 0) == 0) {
        lines++;
        // A cut line would be read as a shorter one: it is refused.
        if (std::strlen(buf) > GeomLineMax) {
            CloseBlock();
            Fatal(Msg("String '%s'\n is too long! Max allowed length is %d.", buf,
                      static_cast<int>(GeomLineMax)));
        }
        // Comment lines count toward lines but not toward p, so messages number only the parameter
        // lines.
        if (buf[0] == '#') continue;
        p++;
        GeomPrm prm;
        if (GeomPrmParse(buf, &prm) != 0) {
            CloseBlock();
            StdoutText("Err\n");
            LogMsg(" Invalid definition for parameter #%d\n", p);
            return 1;
        }
        read.push_back(prm);
    }
    CloseBlock();
    // A block that holds only comment lines fails like an empty block.
    if (lines == 0 || read.empty()) {
        LogPrint(" No internal coordinates have been found.\n");
        StdoutText("Err\n");
        return 1;
    }
    for (std::size_t k = 0; k < read.size(); k++) {
        const GeomPrm& g = read[k];
        // Only the atoms that the type uses are checked, against the full atom count including
        // dummies.
        for (int a = 0; a < AtomsOf(g.type); a++)
            if (g.atoms[a] < 0 || g.atoms[a] >= mol->atoms.atomCount) {
                LogMsg("  Atom number %d invalid in parameter %d.\n", g.atoms[a] + 1,
                       static_cast<int>(k) + 1);
                StdoutText("Err\n");
                return 1;
            }
    }
    if (Cfg.debug > 0)
        for (std::size_t k = 0; k < read.size(); k++) {
            const GeomPrm& g = read[k];
            LogMsg("  Coord %3d: type=%d  N1=%3d  N2=%3d  N3=%3d  N4=%3d (Gr=%d)\n",
                   static_cast<int>(k) + 1, g.type, g.atoms[0] + 1, g.atoms[1] + 1,
                   g.atoms[2] + 1, g.atoms[3] + 1, g.group);
        }
    // The list is replaced only once every line has parsed and passed the checks.
    list = std::move(read);
    LogPrint("...Ok\n");
    StdoutText("Ok\n");
    return 0;
}

int GeomListCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    // Three words name a separate file; four words name open and close tags in the input file
    // InpPath.
    if (line.nword() != 3 && line.nword() != 4) Fatal(Msg("%s: incorrect syntax\n", cmd));
    Molecule* mol = MolOfCommand(line, 0);
    // A null molecule from MolOfCommand returns 0 without reading.
    if (!mol) return 0;
    if (line.words[1] != "INPVORN") {
        if (line.name == "VIBINTC") Fatal(Msg("%s: invalid field type '%s'", cmd, line.word(1)));
        Fatal(Msg("%s: invalid field/job type '%s'", cmd, line.word(1)));
    }
    std::vector<GeomPrm>* list = ListOf(*mol, line.name);
    if (!list) Fatal("Internal error.");
    if (line.nword() == 3) return GeomPrmRead(mol, line.word(2), nullptr, nullptr, *list);
    return GeomPrmRead(mol, InpPath, line.word(2), line.word(3), *list);
}

int GeomPrmCalc(Molecule* mol, std::int64_t n, GeomPrm* list)
{
    if (!mol) return 1;
    // A changed z-matrix is converted to Cartesian coordinates first; otherwise valid coordinates
    // must already exist. Atom indices are not checked here.
    if (mol->zm.zmFlags & ZmChanged)
        MolXyzRefresh(*mol);
    else if (!(mol->atoms.geomFlags & GeomXyzValid))
        return 1;
    for (std::int64_t p = 0; p < n; p++) {
        GeomPrm& g = list[p];
        const std::int32_t* a = g.atoms;
        switch (g.type) {
        case GeomPrmDistance: g.value = MolDist(a[0], a[1], *mol); break;
        case GeomPrmAngle: g.value = MolAngle(a[0], a[1], a[2], *mol); break;
        case GeomPrmTorsion: g.value = MolTorsion(a[0], a[1], a[2], a[3], *mol); break;
        case GeomPrmOop: g.value = MolOop(a[0], a[1], a[2], a[3], *mol); break;
        default:
            g.value = 0.0;
            Fatal(Msg("Unknown geom parameter type=%d\n", g.type));
        }
    }
    return 0;
}

const char* GeomPrmTypeName(std::int32_t type)
{
    switch (type) {
    // These names match the parse words, except that all three distance spellings report
    // "distance".
    case GeomPrmDistance: return "distance";
    case GeomPrmAngle: return "angle";
    case GeomPrmTorsion: return "torsion";
    case GeomPrmOop: return "o-o-p";
    default: return "unknown";
    }
}

GeomPrm* GeomPrmAppend(const GeomPrm& prm, std::vector<GeomPrm>& list)
{
    list.push_back(prm);
    // The pointer stays valid only until the list next reallocates.
    return &list.back();
}
