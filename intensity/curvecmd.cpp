// The curve commands INT and SMS. Each checks its words, then hands the line to
// the reader of its mode; the modes that work on curves already read are not
// part of this build and end the run with a message that says so.
#include "intensity/curvecmd.h"

#include <cstring>

#include "intensity/curves.h"
#include "intensity/intread.h"
#include "intensity/smsread.h"
#include "run/fatal.h"
#include "run/log.h"
#include "run/parser.h"
#include "run/startup.h"

namespace {
// Modes of INT and SMS that exist but are not built yet.
constexpr const char* IntLaterModes[] = {"S4MLT", "INORM", "RSECDIV", "SPLDIV", "SMOOTH",
                                         "SCALE", "TSCALE", "RESPCORR", "COPYMODEL", "ADDGNOISE"};
constexpr const char* SmsLaterModes[] = {"SMOOTH", "COPYMODEL", "ADDGNOISE"};

template <std::size_t N>
bool InList(const char* word, const char* const (&list)[N])
{
    for (const char* w : list)
        if (!std::strcmp(word, w)) return true;
    return false;
}

// The end of a mode word that is valid but has no handler in this build, or of an unknown one.
[[noreturn]] void NoMode(const char* cmd, const char* mode, bool later)
{
    if (later) Fatal(Msg("%s=%s: this mode is not supported by this build.", cmd, mode));
    Fatal(Msg("%s: invalid job type '%s'", cmd, mode));
}
} // namespace

int IntCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() == 0) Fatal(Msg("%s: invalid syntax, job type has not been defined.", cmd));
    const char* mode = line.word(0);
    if (std::strcmp(mode, "READ") != 0) NoMode(cmd, mode, InList(mode, IntLaterModes));
    if (line.nword() != 3) Fatal(Msg("%s=%s: invalid syntax, tags must be defined.", cmd, mode));
    if (IntRead(InpPath, line.word(1), line.word(2)) != 0) Fatal(Msg("%s=%s failed", cmd, mode));
    return 0;
}

int SmsCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() == 0) Fatal(Msg("%s: invalid syntax, job type has not been defined.", cmd));
    const char* mode = line.word(0);
    if (std::strcmp(mode, "READ") != 0) NoMode(cmd, mode, InList(mode, SmsLaterModes));
    if (line.nword() != 3) Fatal(Msg("%s=%s: invalid syntax, tags must be defined.", cmd, mode));
    if (line.nrange() != 1) Fatal(Msg("%s=%s: one intensity identificator must be defined.", cmd, mode));
    const CurveRef& ref = line.ranges[0];
    // Category and curve count from 1; the reader creates what is missing up to the limit.
    long cat = static_cast<long>(ref.cat) + 1, curve = static_cast<long>(ref.curve) + 1;
    if (cat < 1 || curve < 1)
        Fatal(Msg("%s=%s: invalid intensity identificator %ld-%ld.", cmd, mode, cat, curve));
    if (cat > CurveMaxNumber || curve > CurveMaxNumber)
        Fatal(Msg("%s=%s: intensity identificator %ld-%ld is too large! Max allowed number is %ld.", cmd,
                  mode, cat, curve, CurveMaxNumber));
    return SmsRead(InpPath, ref.cat, ref.curve, line.word(1), line.word(2));
}
