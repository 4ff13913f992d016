// The regularisation set and its reader.
#include "refine/regprm.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/fpenv.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/runstate.h"
#include "core/settings.h"

RegPrmSet RegPrms;

void RegPrmAlloc(int n, RegPrmSet& set)
{
    const auto size = static_cast<std::size_t>(n > 0 ? n : 0);
    FatalOnAllocFail([&] {
        set.group.assign(size, 0);
        set.value.assign(size, 0.0);
        set.sigma.assign(size, 0.0);
    });
    set.count = n;
}

void RegPrmFree(RegPrmSet& set)
{
    set.group = {};
    set.value = {};
    set.sigma = {};
}

namespace {
// Lines hold at most 500 characters with their line end; one more read character
// shows that a line is too long.
constexpr std::size_t RegLineMax = 500;
constexpr std::size_t RegLineBuf = RegLineMax + 2;

struct RegLine {
    std::int32_t group = 0;
    double value = 0.0;
    double sigma = 0.0;
};

// Group (decimal), value and standard deviation at the start of the line, each
// after optional white space; further text is ignored. False when one of the three
// is missing, out of range or not finite. Converted with the traps held.
bool ParseRegLine(const char* line, RegLine& out)
{
    FpTrapsHeld held;
    char* end = nullptr;
    errno = 0;
    const long g = std::strtol(line, &end, 10);
    if (end == line || errno == ERANGE || g < INT_MIN || g > INT_MAX) return false;
    const char* p = end;
    double v[2] = {0.0, 0.0};
    for (double& x : v) {
        errno = 0;
        x = std::strtod(p, &end);
        if (end == p || errno == ERANGE || !std::isfinite(x)) return false;
        p = end;
    }
    if (std::fabs(v[0]) > RegPrmValueMax || std::fabs(v[1]) > RegPrmValueMax) return false;
    out.group = static_cast<std::int32_t>(g);
    out.value = v[0];
    out.sigma = v[1];
    return true;
}

void CloseBlock()
{
    ReadBlock(nullptr, 0, nullptr, nullptr, nullptr, 0, -1);
}

bool OpenBlock(const char* path, const char* tag1, const char* tag2)
{
    const bool tagged = tag1 && tag2;
    return ReadBlock(nullptr, 0, tag1, tag2, path, tagged ? 1 : 0, 1) == 0;
}

// One pass over the field: every data line through take (with its number among the
// data lines, from 0). Returns the count of data lines, or -1 after an invalid line
// (logged). A too-long line ends the run.
template <class Take>
int Pass(Take&& take)
{
    char buf[RegLineBuf];
    int count = 0;
    while (ReadBlock(buf, sizeof buf, nullptr, nullptr, nullptr, 0, 0) == 0) {
        if (std::strlen(buf) > RegLineMax) {
            CloseBlock();
            Fatal(Msg("String '%s'\n is too long! Max allowed length is %d.", buf, static_cast<int>(RegLineMax)));
        }
        if (buf[0] == '#') continue;
        RegLine r;
        if (!ParseRegLine(buf, r)) {
            CloseBlock();
            LogMsg("Invalid string: %s", buf);
            return -1;
        }
        take(count, r);
        count++;
    }
    CloseBlock();
    return count;
}
} // namespace

int ReadRegPrm(const char* path, const char* tag1, const char* tag2)
{
    LogPrint("Reading parameters for regularization....\n");
    std::printf("Reading parameters for regularization....");
    std::fflush(stdout);
    RegPrmFree(RegPrms);
    RegPrms.count = 0;
    RegPrms.defined = 0;

    if (!OpenBlock(path, tag1, tag2)) return 1;
    const int count = Pass([](int, const RegLine&) {});
    if (count < 0) return 1;
    if (count == 0) {
        LogPrint("  No regularization parameters were found.\n");
        return 1;
    }
    RegPrmAlloc(count, RegPrms);
    RegPrms.defined = 1;
    if (!OpenBlock(path, tag1, tag2)) return 1;
    const int filled = Pass([](int k, const RegLine& r) {
        // A deviation this small would make the weight 1/sigma^2 overflow.
        if (!(r.sigma > 0.0) || r.sigma < RegPrmSigmaMin) {
            CloseBlock();
            Fatal(Msg("Invalid standard deviation: %e", r.sigma));
        }
        if (k >= RegPrms.count) return;  // the field grew between the passes
        const auto i = static_cast<std::size_t>(k);
        RegPrms.group[i] = r.group;
        RegPrms.value[i] = r.value;
        RegPrms.sigma[i] = r.sigma;
    });
    if (filled < 0) return 1;
    if (Cfg.debug != 0) {
        LogPrint("Regularization parameters (Group/Value/Stdev):\n");
        for (int k = 0; k < RegPrms.count; k++) {
            const auto i = static_cast<std::size_t>(k);
            LogMsg("%d %e %e\n", RegPrms.group[i], RegPrms.value[i], RegPrms.sigma[i]);
        }
    }
    LogPrint("...Ok\n\n");
    std::printf("Ok\n");
    std::fflush(stdout);
    return 0;
}

int RegPrmCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() != 3) Fatal(Msg("%s: incorrect syntax, field type amd tags must be defined", cmd));
    if (line.words[0] != "INPVORN") Fatal(Msg("%s: invalid field type '%s'", cmd, line.word(0)));
    return ReadRegPrm(InpPath, line.word(1), line.word(2));
}
