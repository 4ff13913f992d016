// The command table. A command whose handler has not been built is unknown: this
// table is the only list of commands.
#include "run/commands.h"

#include <cstring>

#include "core/parser.h"
#include "image/imgcmd.h"
#include "intensity/average.h"
#include "intensity/bglcmd.h"
#include "intensity/combine.h"
#include "intensity/curvecmd.h"
#include "intensity/gfcmd.h"
#include "intensity/rdf.h"
#include "intensity/respfunc.h"
#include "intensity/seccmd.h"
#include "intensity/standards.h"
#include "molecule/geomprm.h"
#include "molecule/xyzfield.h"
#include "molecule/zmcmd.h"
#include "molecule/zmmc.h"
#include "refine/minimize.h"
#include "refine/prmstats.h"
#include "refine/stdlsq.h"
#include "report/printcmd.h"
#include "run/base.h"
#include "vibration/potential.h"
#include "vibration/termread.h"
#include "vibration/termsmc.h"
#include "vibration/vibcmd.h"

namespace {
// Rows in the order in which the words are tried; a row with a null word ends it.
constexpr Command Table[] = {
    {"DEBUG", DebugCommand, Result::Ignored, MolArg::None},
    {"BASE", BaseCommand, Result::Tested, MolArg::None},
    {"INT", IntCommand, Result::Own, MolArg::None},
    {"SMS", SmsCommand, Result::Ignored, MolArg::None},
    {"GF", GfCommand, Result::Tested, MolArg::First},
    {"POTENTIAL", PotCommand, Result::Tested, MolArg::PerMode},
    {"BGL", BglCommand, Result::Tested, MolArg::None},
    {"SECTOR", SecCommand, Result::Tested, MolArg::None},
    {"REGSEC", SecCommand, Result::Tested, MolArg::None},
    {"IMAGE", ImageCommand, Result::Ignored, MolArg::None},
    {"WEDGE", WedgeCommand, Result::Tested, MolArg::None},
    {"RDF", RdfCommand, Result::Tested, MolArg::None},
    {"FUR", RdfCommand, Result::Tested, MolArg::None},
    {"AVERAGE", AverageCommand, Result::Tested, MolArg::None},
    {"COMBINE", CombineCommand, Result::Tested, MolArg::None},
    {"RESPFUNC", RespCommand, Result::Tested, MolArg::None},
    {"PRINT", PrintCommand, Result::Ignored, MolArg::PerMode},
    {"PLOT", PlotCommand, Result::Ignored, MolArg::PerMode},
    {"SET", SetCommand, Result::Ignored, MolArg::PerMode},
    {"GEDTERMS", GedTermsCommand, Result::Tested, MolArg::PerMode},
    {"AMPLITUDES", AmplitudesCommand, Result::Tested, MolArg::PerMode},
    {"TERMSMC", TermsMcCommand, Result::Ignored, MolArg::PerMode},
    {"ZMATRIX", ZmCommand, Result::Tested, MolArg::PerMode},
    {"MOLXYZ", MolXyzCommand, Result::Tested, MolArg::PerMode},
    {"FCXYZ", FcXyzCommand, Result::Ignored, MolArg::PerMode},
    {"F2C", F2CCommand, Result::Tested, MolArg::PerMode},
    {"F3C", F3CCommand, Result::Tested, MolArg::PerMode},
    {"F3N", F3NCommand, Result::Tested, MolArg::PerMode},
    {"VMOD", VmodCommand, Result::Tested, MolArg::PerMode},
    {"THERMO", ThermoCommand, Result::Tested, MolArg::PerMode},
    {"ZMATMC", ZmMcCommand, Result::Ignored, MolArg::PerMode},
    {"ZMATCS", ZmCsCommand, Result::Ignored, MolArg::PerMode},
    {"VIBINTC", GeomListCommand, Result::Ignored, MolArg::PerMode},
    {"RESTRGEOM", GeomListCommand, Result::Tested, MolArg::PerMode},
    {"PRTGEOM", GeomListCommand, Result::Tested, MolArg::PerMode},
    {"CONFGEOM", GeomListCommand, Result::Tested, MolArg::PerMode},
    {"STANDARD", StdCommand, Result::Tested, MolArg::None},
    {"STDPARAMS", StdParamsCommand, Result::Ignored, MolArg::None},
    {"UPDPRMSTATS", UpdPrmStatsCommand, Result::Ignored, MolArg::None},
    {"RESTERMSTATS", ResTermStatsCommand, Result::Ignored, MolArg::None},
    {"MINIMIZE", MinimizeCommand, Result::Ignored, MolArg::None},
    {nullptr, nullptr, Result::Ignored, MolArg::None},
};
} // namespace

// Returns the static array itself rather than a copy. Its last row has a null word and a null
// handler, so callers can walk it up to that row without knowing the length.
const Command* CommandTable()
{
    return Table;
}

// Recounts on every call by scanning up to the null-word row, which is not counted: of the 42
// rows, 41 name commands, so the result is 41.
std::size_t CommandCount()
{
    // The loop depends on the terminator row. A table without it would run past the end of the
    // array.
    std::size_t n = 0;
    while (Table[n].word) n++;
    return n;
}

// Searches in table order with an exact, case-sensitive strcmp, so "base" matches nothing while
// "BASE" finds row two. Words that share a handler, such as SECTOR and REGSEC or the four geometry
// lists, each have a row of their own. STOP, GOTO and LABEL have no row because RunCommands
// handles them before it calls this lookup.
const Command* FindCommand(const char* word)
{
    // The word must not be null, since strcmp needs two strings. The scan ends at the terminator,
    // so it never compares against the null word.
    for (const Command* c = Table; c->word; c++)
        if (!std::strcmp(c->word, word)) return c;
    // A null result ends the run: RunCommands reports "Unknown command" and calls Fatal.
    return nullptr;
}
