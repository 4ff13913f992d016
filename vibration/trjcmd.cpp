// The TRJXYZ command: checks the line and hands it to the trajectory job.
#include "vibration/trjcmd.h"

#include <climits>

#include "core/fatal.h"
#include "core/log.h"
#include "core/parser.h"
#include "vibration/trajectory.h"
#include "vibration/trjterms.h"

namespace {
// An atom number of the line, 0-based, kept inside the int range with room for the
// 1-based number of the messages: numbers below 1 stay below 0 and numbers beyond
// the range stay beyond any atom count.
int AtomOf(long v)
{
    if (v <= static_cast<long>(INT_MIN) + 1) return INT_MIN + 1;
    if (v >= INT_MAX) return INT_MAX - 1;
    return static_cast<int>(v - 1);
}
}  // namespace

int TrjCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() < 2) Fatal(Msg("%s: invalid syntax\n", cmd));
    const std::string& job = line.words[0];
    if (job == "ALLGEOM" || job == "EDTERMS") {
        if (line.nword() != 2) Fatal(Msg("%s=%s: invalid syntax\n", cmd, job.c_str()));
        if (job == "ALLGEOM") return TrjAllGeomStat(line.word(1));
        return TrjEdTerms(line.word(1), &line);
    }
    int type = 0, count = 0;
    if (job == "DIST") {
        type = 1;
        count = 2;
    } else if (job == "ANGLE") {
        type = 2;
        count = 3;
    } else if (job == "TORSION") {
        type = 3;
        count = 4;
    } else if (job == "OOP") {
        type = 4;
        count = 4;
    } else {
        Fatal(Msg("%s: invalid job type '%s'", cmd, job.c_str()));
    }
    if (line.nint() != count)
        Fatal(Msg("%s=%s: invalid number of atoms, must be %d\n", cmd, job.c_str(), count));
    if (line.nword() != 2) Fatal(Msg("%s=%s: invalid syntax\n", cmd, job.c_str()));
    int a[4] = {-1, -1, -1, -1};
    for (int k = 0; k < count; k++) a[k] = AtomOf(line.ints[static_cast<std::size_t>(k)]);
    return TrjGeomStat(line.word(1), type, a[0], a[1], a[2], a[3], &line);
}
