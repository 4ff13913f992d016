// The commands SECTOR and REGSEC. They differ only in the record they work on.
#include "intensity/seccmd.h"

#include <cstring>

#include "core/fatal.h"
#include "core/log.h"
#include "core/parser.h"
#include "intensity/sector.h"

int SecCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    // REGSEC works on the regularisation record. Any other command name, SECTOR included, works on
    // GedSector.
    SectorFunction& sec = line.name == "REGSEC" ? GedRegSector : GedSector;
    if (line.nword() == 0) Fatal(Msg("%s: invalid syntax.\n", cmd));
    const char* w0 = line.word(0);
    const bool total = !std::strcmp(w0, "READTOTAL");
    if (total || !std::strcmp(w0, "READREDUCED")) {
        if (line.nword() < 2) Fatal(Msg("%s: invalid number of tags in this mode.", cmd));
        // READTOTAL passes mode 1, which divides the values by the sector model. READREDUCED
        // passes mode 2, which keeps them as read.
        return ReadSec(line.word(1), line.word(2), sec, total ? 1 : 2);
    }
    if (!std::strcmp(w0, "SMOOTH")) return SmoothSec(sec, 1);
    // Fatal ends the run, so no return follows it.
    Fatal(Msg("%s: invalid mode, job or format type '%s'", cmd, w0));
}
