// Monte-Carlo ranges and ZMATCS values of named z-matrix parameters.
#include "molecule/zmmc.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/runstate.h"
#include "molecule/molecule.h"
#include "molecule/zmatrix.h"
#include "molecule/zmcard.h"

namespace {
// Lines hold at most 500 characters with their line end; one more read character
// shows that a line is too long.
constexpr std::size_t ZmRangeLineMax = 500;
constexpr std::size_t ZmRangeLineBuf = ZmRangeLineMax + 2;
// Largest magnitude of a number on a line: percentages, products with a parameter
// value (at most ZmDistanceMax) and conversions to radians stay far from overflow.
constexpr double ZmRangeValueMax = 1e100;

struct Job {
    const char* cmd;         // ZMATMC or ZMATCS, the prefix of the messages
    bool mc;                 // ranges (ZMATMC) or one value (ZMATCS)
};

void SkipBlanks(const char*& p)
{
    while (*p && std::isspace(static_cast<unsigned char>(*p))) p++;
}

[[noreturn]] void BadValue(const Job& job, const char* from, const char* to, const std::string& name)
{
    ReadBlock(nullptr, 0, nullptr, nullptr, nullptr, 0, -1);
    Fatal(Msg("%s> Invalid value '%.*s' for parameter '%s'.", job.cmd, static_cast<int>(to - from),
              from, name.c_str()));
}

// The next integer as "%d" reads it; false when there is none (nothing read).
bool NextInt(const Job& job, const char*& p, int& v, const std::string& name)
{
    SkipBlanks(p);
    char* end = nullptr;
    errno = 0;
    const long x = std::strtol(p, &end, 10);
    if (end == p) return false;
    if (errno == ERANGE || x < INT_MIN || x > INT_MAX) BadValue(job, p, end, name);
    v = static_cast<int>(x);
    p = end;
    return true;
}

// The next real as "%lf" reads it; false when there is none.
bool NextReal(const Job& job, const char*& p, double& v, const std::string& name)
{
    SkipBlanks(p);
    char* end = nullptr;
    {
        FpTrapsHeld held;
        v = std::strtod(p, &end);
    }
    if (end == p) return false;
    // isfinite first: an ordered comparison with a NaN would raise the invalid trap.
    if (!std::isfinite(v) || std::fabs(v) > ZmRangeValueMax) BadValue(job, p, end, name);
    p = end;
    return true;
}

// The parameter named exactly name: the Cartesian family first, then bonds, angles
// and dihedrals, each in index order.
ZmFamily* FindNamed(Molecule& mol, const std::string& name, std::size_t& index)
{
    MolZmatrix& zm = mol.zm;
    const std::int64_t counts[4] = {zm.nCart, zm.nBond, zm.nAngle, zm.nDihedral};
    ZmFamily* families[4] = {&zm.cart, &zm.bond, &zm.angle, &zm.dihedral};
    if (name.empty()) return nullptr;
    for (int f = 0; f < 4; f++)
        for (std::size_t i = 0; i < families[f]->names.size() &&
                                static_cast<std::int64_t>(i) < counts[f];
             i++)
            if (families[f]->names[i] == name) {
                index = i;
                return families[f];
            }
    return nullptr;
}

void ApplyMc(Molecule& mol, ZmFamily& f, std::size_t i, int mode, int flag, double low, double high)
{
    const bool angular = &f == &mol.zm.angle || &f == &mol.zm.dihedral;
    const double v = f.values[i];
    f.mcFlags[i] = flag;
    switch (mode) {
    case ZmRangeAbs:
        f.mcMin[i] = angular ? low / DegPerRad : low;
        f.mcMax[i] = angular ? high / DegPerRad : high;
        break;
    case ZmRangePerc:
        // As written also for negative values, whose minimum then lies above the maximum.
        f.mcMin[i] = v - low * v / 100.0;
        f.mcMax[i] = v + high * v / 100.0;
        break;
    case ZmRangeAbsDev:
        f.mcMin[i] = v - (angular ? low / DegPerRad : low);
        f.mcMax[i] = v + (angular ? high / DegPerRad : high);
        break;
    default: break;
    }
}

void ApplyCs(Molecule& mol, ZmFamily& f, std::size_t i, int mode, int flag, double value)
{
    const double v = f.values[i];
    f.csFlags[i] = flag;
    if (mode == ZmRangeAbs) {
        const bool angular = &f == &mol.zm.angle || &f == &mol.zm.dihedral;
        f.csValue[i] = angular ? value / DegPerRad : value;
    } else if (mode == ZmRangePerc) {
        const double p = v * value / 100.0;
        const bool absolute = &f == &mol.zm.dihedral || &f == &mol.zm.cart;
        f.csValue[i] = absolute ? std::fabs(p) : p;
    }
}

int ReadRanges(const Job& job, Molecule* mol, const char* path, const char* tag1,
               const char* tag2, int mode)
{
    if (!mol) return 1;
    const char* name = mol->name.c_str();
    if (job.mc) {
        LogMsg("Reading Zmat data for MC of %s. \n", name);
        std::printf("Reading Zmat data for MC of %s....", name);
    } else {
        LogMsg("Reading CSZmat data for %s. \n", name);
        std::printf("Reading CSZmat data for %s....", name);
    }
    std::fflush(stdout);

    char buf[ZmRangeLineBuf];
    const int tagged = tag1 && tag2 ? 1 : 2;
    if (ReadBlock(buf, sizeof buf, tag1, tag2, tagged == 1 ? path : (tag1 ? tag1 : path), tagged,
                  1) != 0) {
        StdoutText("Err\n");
        return 1;
    }
    while (ReadBlock(buf, sizeof buf, nullptr, nullptr, nullptr, 0, 0) == 0) {
        if (std::strlen(buf) > ZmRangeLineMax) {
            ReadBlock(nullptr, 0, nullptr, nullptr, nullptr, 0, -1);
            Fatal(Msg("String '%s'\n is too long! Max allowed length is %d.", buf,
                      static_cast<int>(ZmRangeLineMax)));
        }
        if (buf[0] == '#') continue;
        const char* p = buf;
        SkipBlanks(p);
        const char* start = p;
        while (*p && !std::isspace(static_cast<unsigned char>(*p))) p++;
        const std::string pname(start, static_cast<std::size_t>(p - start));
        // A longer name cannot be a parameter's, and a cut one could be another's.
        if (pname.size() > static_cast<std::size_t>(ZmNameMax)) {
            ReadBlock(nullptr, 0, nullptr, nullptr, nullptr, 0, -1);
            Fatal(Msg("String '%s'\n is too long! Max allowed length is %d.", pname.c_str(),
                      ZmNameMax));
        }
        // Items that are missing count as 0, as a scan that stops early leaves them.
        int flag = 0;
        double low = 0.0, high = 0.0;
        if (NextInt(job, p, flag, pname) && NextReal(job, p, low, pname) && job.mc)
            NextReal(job, p, high, pname);
        std::size_t index = 0;
        ZmFamily* f = FindNamed(*mol, pname, index);
        if (!f) {
            LogMsg(" Parameter '%s' has not been defined in z-matrix! \n", pname.c_str());
            continue;
        }
        if (job.mc)
            ApplyMc(*mol, *f, index, mode, flag, low, high);
        else
            ApplyCs(*mol, *f, index, mode, flag, low);
    }
    ReadBlock(nullptr, 0, nullptr, nullptr, nullptr, 0, -1);
    LogPrint("...Ok\n\n");
    StdoutText("Ok\n");
    return 0;
}

struct ModeWord {
    const char* word;
    int mode;
};

int RangeCommand(const InpLine& line, const Job& job, const ModeWord* modes, std::size_t nmodes)
{
    const char* cmd = line.name.c_str();
    if (line.nword() != 3 && line.nword() != 4) Fatal(Msg("%s: incorrect syntax\n", cmd));
    Molecule* mol = MolOfCommand(line, 0);
    if (!mol) return 0;
    int mode = 0;
    for (std::size_t k = 0; k < nmodes; k++)
        if (line.words[1] == modes[k].word) mode = modes[k].mode;
    if (!mode) Fatal(Msg("%s: invalid field type '%s'", cmd, line.word(1)));
    if (line.nword() == 3) return ReadRanges(job, mol, line.word(2), nullptr, nullptr, mode);
    return ReadRanges(job, mol, InpPath, line.word(2), line.word(3), mode);
}
} // namespace

int ZmReadMC(Molecule* mol, const char* path, const char* tag1, const char* tag2, int mode)
{
    return ReadRanges(Job{"ZMATMC", true}, mol, path, tag1, tag2, mode);
}

int ZmReadCS(Molecule* mol, const char* path, const char* tag1, const char* tag2, int mode)
{
    return ReadRanges(Job{"ZMATCS", false}, mol, path, tag1, tag2, mode);
}

int ZmMcCommand(const InpLine& line)
{
    static constexpr ModeWord modes[] = {{"PERC", ZmRangePerc}, {"ABS", ZmRangeAbs},
                                         {"ABSDEV", ZmRangeAbsDev}};
    return RangeCommand(line, Job{"ZMATMC", true}, modes, 3);
}

int ZmCsCommand(const InpLine& line)
{
    static constexpr ModeWord modes[] = {{"PERC", ZmRangePerc}, {"ABS", ZmRangeAbs}};
    return RangeCommand(line, Job{"ZMATCS", false}, modes, 2);
}
