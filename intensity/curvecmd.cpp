// The curve commands INT and SMS. Each checks its words, then hands the line to
// the reader of its mode or runs its job on every curve of the line's list.
#include "intensity/curvecmd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/fatal.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/runstate.h"
#include "intensity/curvejobs.h"
#include "intensity/curves.h"
#include "intensity/datasets.h"
#include "intensity/intread.h"
#include "intensity/modint.h"
#include "intensity/respfunc.h"
#include "intensity/smsread.h"

namespace {
// The end of an unknown mode word.
[[noreturn]] void NoMode(const char* cmd, const char* mode)
{
    Fatal(Msg("%s: invalid job type '%s'", cmd, mode));
}

// INT COPYMODEL: each curve's model total intensity becomes its intensity. The four
// model steps end the run on any failure, so only a computed model is copied.
void IntCopyModel(const CurveRef& ref, const InpLine&)
{
    {
        IntCalcModSms(ref.cat, ref.curve);
        IntCalcIat(ref.cat, ref.curve);
        IntCalcSec(ref.cat, ref.curve);
        IntCalcModInt(ref.cat, ref.curve);
        GedCurve* c = CurveFind(ref.cat, ref.curve);
        const std::size_t n = std::min({static_cast<std::size_t>(std::max(c->npts, 0)), c->I.size(),
                                        c->Imod.size()});
        for (std::size_t k = 0; k < n; k++) c->I[k] = c->Imod[k];
    }
}

// SMS COPYMODEL: each curve's model sM(s) times its Scale becomes its experimental sM(s).
void SmsCopyModel(const CurveRef& ref, const InpLine& line)
{
    const char* cmd = line.name.c_str();
    {
        IntCalcModSms(ref.cat, ref.curve);
        GedCurve* c = CurveFind(ref.cat, ref.curve);
        const std::size_t n = std::min({static_cast<std::size_t>(std::max(c->npts, 0)),
                                        c->smsExp.size(), c->smsMod.size()});
        for (std::size_t i = 0; i < n; i++) {
            const int k = static_cast<int>(i);
            double v;
            {
                // A Scale far out of range is refused instead of trapped.
                FpTrapsHeld held;
                v = c->Scale * c->smsMod[i];
            }
            if (!std::isfinite(v))
                Fatal(Msg("%s=COPYMODEL: No finite sM(s) for %d-%d at point %d (Scale=%e).", cmd,
                          ref.cat + 1, ref.curve + 1, k + 1, c->Scale));
            c->smsExp[i] = v;
        }
    }
}
// A job that runs once per curve of the list, in the order of the line.
using CurveJob = void (*)(const CurveRef& ref, const InpLine& line);

struct JobMode {
    const char* word;
    CurveJob job;
};

// INT jobs; every call is verbose and its result is not looked at, since every
// failure ends the run inside the job.
constexpr JobMode IntJobs[] = {
    {"S4MLT", [](const CurveRef& r, const InpLine&) { IntTransform(r.cat, r.curve, IntMultS4, 1); }},
    {"INORM", [](const CurveRef& r, const InpLine&) { IntTransform(r.cat, r.curve, IntNormInt, 1); }},
    {"RSECDIV", [](const CurveRef& r, const InpLine&) { IntTransform(r.cat, r.curve, IntRedSecDiv, 1); }},
    // The most inflection points: the first integer of the line, 0 without one.
    {"SPLDIV",
     [](const CurveRef& r, const InpLine& line) {
         const long n = line.nint() > 0 ? line.ints[0] : 0;
         // Any negative count is refused alike; one beyond int allows as many as int does.
         const int ninfl = n < 0 ? -1 : static_cast<int>(std::min<long>(n, std::numeric_limits<int>::max()));
         IntSplDiv(r.cat, r.curve, ninfl, 1);
     }},
    {"SMOOTH", [](const CurveRef& r, const InpLine&) { IntSmooth(r.cat, r.curve, 1); }},
    {"ADDGNOISE",
     [](const CurveRef& r, const InpLine&) { IntAddNoise(r.cat, r.curve, NoiseOnInt, NoiseGauss); }},
    {"COPYMODEL", IntCopyModel},
};

constexpr JobMode SmsJobs[] = {
    {"SMOOTH", [](const CurveRef& r, const InpLine&) { SmsSmooth(r.cat, r.curve, 1); }},
    {"ADDGNOISE",
     [](const CurveRef& r, const InpLine&) { IntAddNoise(r.cat, r.curve, NoiseOnSms, NoiseGauss); }},
    {"COPYMODEL", SmsCopyModel},
};

// Runs the job of the mode on every listed curve after the list was checked; false
// when the mode is no job of the table.
template <std::size_t N>
bool RunPerCurve(const JobMode (&jobs)[N], const char* mode, const InpLine& line)
{
    for (const JobMode& m : jobs) {
        if (std::strcmp(m.word, mode) != 0) continue;
        CheckDataSets(line.nrange(), line.ranges.data(), 1, 1, line);
        for (const CurveRef& r : line.ranges) m.job(r, line);
        return true;
    }
    return false;
}
} // namespace

int IntCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() == 0) Fatal(Msg("%s: invalid syntax, job type has not been defined.", cmd));
    const char* mode = line.word(0);
    if (RunPerCurve(IntJobs, mode, line)) return 0;
    // SCALE and TSCALE work on the whole list at once.
    if (!std::strcmp(mode, "SCALE") || !std::strcmp(mode, "TSCALE")) {
        CheckDataSets(line.nrange(), line.ranges.data(), 1, 1, line);
        if (!std::strcmp(mode, "SCALE"))
            IntScale(line.nrange(), line.ranges.data(), 1);
        else
            IntTscale(line.nrange(), line.ranges.data(), 1);
        return 0;
    }
    // RESPCORR corrects every curve, also after a failure; the last failure ends the run.
    if (!std::strcmp(mode, "RESPCORR")) {
        CheckDataSets(line.nrange(), line.ranges.data(), 1, 1, line);
        int rc = 0;
        for (const CurveRef& r : line.ranges)
            if (int one = RespCorr(r.cat, r.curve); one != 0) rc = one;
        if (rc != 0) Fatal(Msg("%s: failed (ret=%d)\n", cmd, rc));
        return 0;
    }
    if (std::strcmp(mode, "READ") != 0) NoMode(cmd, mode);
    if (line.nword() != 3) Fatal(Msg("%s=%s: invalid syntax, tags must be defined.", cmd, mode));
    if (IntRead(InpPath, line.word(1), line.word(2)) != 0) Fatal(Msg("%s=%s failed", cmd, mode));
    return 0;
}

int SmsCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() == 0) Fatal(Msg("%s: invalid syntax, job type has not been defined.", cmd));
    const char* mode = line.word(0);
    if (RunPerCurve(SmsJobs, mode, line)) return 0;
    if (std::strcmp(mode, "READ") != 0) NoMode(cmd, mode);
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
