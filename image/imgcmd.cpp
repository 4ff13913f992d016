// The image commands IMAGE and WEDGE: word checks, then the jobs. IMAGE INTSCAN
// converts a pattern into a curve, which this build does not do yet: it ends the run
// with a message that says so.
#include "image/imgcmd.h"

#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/log.h"
#include "core/parser.h"
#include "image/compare.h"
#include "image/histogram.h"
#include "image/imgrec.h"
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
    if (line.words[0] == "INTSCAN") Fatal(Msg("%s=%s: this mode is not supported by this build.", cmd, mode));
    void (*job)(ImgRec&) = line.words[0] == "SECTOR" ? SecFromImage : ImgHistogram;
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
        WedgeAuto(img, line.reals.data(), line.nreal());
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
