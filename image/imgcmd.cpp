// The image commands IMAGE and WEDGE: word checks, then the jobs.
#include "image/imgcmd.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/parser.h"
#include "image/compare.h"
#include "image/histogram.h"
#include "image/imgrec.h"
#include "image/intscan.h"
#include "image/secimage.h"
#include "image/wedge.h"
#include "image/wedgeproc.h"

namespace {
[[noreturn]] void BadName(const char* cmd, const char* mode, const char* name)
{
    Fatal(Msg("%s=%s: invalid image file name '%s'", cmd, mode, name));
}

[[noreturn]] void BadSyntax(const char* cmd)
{
    Fatal(Msg("%s: invalid syntax.\n", cmd));
}

// The first token after WEDGE AUTO's image name that is not a finite real, as written
// (a range and an exclusion as the parser keeps them); empty when there is none.
std::string NotADensity(const InpLine& line)
{
    if (line.nword() > 2) return line.words[2];
    if (line.nint() > 0) return std::to_string(line.ints[0]);
    if (line.nexcl() > 0) return "!" + std::to_string(line.excl[0]);
    const auto range = [](const CurveRef& r) { return std::to_string(r.cat + 1) + "-" + std::to_string(r.curve + 1); };
    if (line.nrange() > 0) return range(line.ranges[0]);
    if (line.ntarget() > 0) return "> " + range(line.targets[0]);
    if (line.nkv() > 0) return line.keys[0] + "=" + line.values[0];
    for (double v : line.reals)
        if (!std::isfinite(v)) return Msg("%f", v);
    return "";
}

ImgRec& FindOrEnd(const char* cmd, const char* mode, const char* name)
{
    ImgRec* img = ImgFind(name);
    if (!img) BadName(cmd, mode, name);
    return *img;
}
} // namespace

int ImageCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() < 1) BadSyntax(cmd);
    const char* mode = line.word(0);
    if (line.words[0] == "COMPARE") {
        if (line.nword() < 3) BadSyntax(cmd);
        std::vector<ImgRec*> list;
        for (int i = 1; i < line.nword(); i++) {
            ImgRec& img = FindOrEnd(cmd, mode, line.word(i));
            FatalOnAllocFail([&] { list.push_back(&img); });
        }
        ImgCompare(list.data(), static_cast<int>(list.size()));
        return 0;
    }
    if (line.words[0] != "HISTOGRAM" && line.words[0] != "INTSCAN" && line.words[0] != "SECTOR")
        Fatal(Msg("%s: invalid mode, job or format type '%s'", cmd, mode));
    if (line.nword() < 2) BadSyntax(cmd);
    void (*job)(ImgRec&) = line.words[0] == "SECTOR" ? SecFromImage
                           : line.words[0] == "INTSCAN" ? IntScanRun
                                                        : ImgHistogram;
    for (int i = 1; i < line.nword(); i++) {
        if (ImgRec* img = ImgFind(line.word(i))) {
            job(*img);
        } else if (line.words[static_cast<std::size_t>(i)] == "all") {
            for (int k = 0; k < ImgNum; k++) job(ImgRecs[static_cast<std::size_t>(k)]);
        } else {
            BadName(cmd, mode, line.word(i));
        }
    }
    return 0;
}

int WedgeCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() < 2) BadSyntax(cmd);
    const char* mode = line.word(0);
    if (line.words[0] == "AUTO") {
        ImgRec& img = FindOrEnd(cmd, mode, line.word(1));
        if (line.nreal() < 2) Fatal(Msg("%s=%s: standard data must be defined.", cmd, mode));
        // Every token after the image name is a density, in the order of the wedge
        // steps: one that is not (a word such as inf, an integer without a decimal
        // point) would be dropped and the steps after it shifted.
        if (const std::string t = NotADensity(line); !t.empty())
            Fatal(Msg("%s=%s: '%s' is not a density (a real number with a decimal point).", cmd, mode, t.c_str()));
        WedgeAuto(img, line.reals.data(), line.nreal(), line.realTexts.data());
        return 0;
    }
    if (line.words[0] == "MANUAL") {
        if (line.nword() < 3) BadSyntax(cmd);
        ImgRec& img = FindOrEnd(cmd, mode, line.word(1));
        WedgeFree();
        // A faulty field ends the command before the processing: the processed image
        // of half-read areas would overwrite a good one.
        if (int rc = WedgeReadAreas(line.word(2), line.word(3)); rc != 0) return rc;
        WedgeProcess(img);
        return 0;
    }
    if (line.words[0] == "READ") {
        WedgeFree();
        return WedgeReadCurve(line.word(1), line.word(2));
    }
    Fatal(Msg("%s: invalid mode, job or format type '%s'", cmd, mode));
}
