// Curvista's option phase: the popt table, the option effects, the echo of the settings.
#include "tools/curvista/options.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <popt.h>

#include "tools/gnuplot/gnuplot.h"
#include "version.h"

namespace {
// Option codes returned by popt.
enum OptCode {
    // The codes start at 1 because the loop over poptGetNextOpt runs only while the code is
    // positive, so a code of 0 would end it. Numeric options also get codes; they reach the switch
    // and fall through to its default.
    OptVersion = 1, OptPng, OptEps, OptSvg, OptImgw, OptImgl, OptGrid, OptLegend, OptNoXtics,
    OptYtics, OptX2tics, OptY2tics, OptRatio, OptTerm, OptBglp1, OptNoMultiplot,
    OptNoAutoshifts, OptShiftmult, OptLw, OptElw, OptPsf, OptSmsef, OptEfa, OptDread,
    OptDcombine, OptData, OptTable, OptCread, OptCcombine, OptCurves, OptSmsErrBars,
    OptDsmsErrBars, OptSmsErrFill, OptDsmsErrFill, OptDsmsLevelErrFill, OptStyleSms,
    OptPtypeSms, OptXmin, OptXmax
};

// Releases the popt context when the option phase ends, however it ends.
struct PoptContextOwner {
    // The destructor frees the context, so each return of CurvistaOptions releases it, including
    // the early OptDone and OptFailed returns.
    poptContext con;
    ~PoptContextOwner() { poptFreeContext(con); }
};

const char* YesNo(int flag)
{
    return flag ? "yes" : "no";
}

// The argument of the string option just returned, freed here (popt allocates it).
std::string TakeOptArg(poptContext con)
{
    // The unique_ptr frees the string popt allocated, even if building the std::string throws. A
    // null argument becomes an empty string.
    std::unique_ptr<char, decltype(&std::free)> arg(poptGetOptArg(con), &std::free);
    return arg ? std::string(arg.get()) : std::string();
}

void EchoSettings(const CurvistaSettings& s)
{
    // Width and height are echoed on every run, whether or not an image was asked for.
    std::printf("imgw=%d, imgl=%d\n", s.width, s.height);
    // At most one of these three lines prints, since imageKind holds one kind; ImageNone prints
    // none.
    if (s.imageKind == ImagePng) std::printf("png='%s'\n", s.imageName.c_str());
    if (s.imageKind == ImageEps) std::printf("eps='%s'\n", s.imageName.c_str());
    if (s.imageKind == ImageSvg) std::printf("svg='%s'\n", s.imageName.c_str());
    std::printf("grid=%s\n", YesNo(s.grid));
    std::printf("legend=%s\n", YesNo(s.legend));
    std::printf("xtics=%s\n", YesNo(s.xtics));
    std::printf("ytics=%s\n", YesNo(s.ytics));
    std::printf("x2tics=%s\n", YesNo(s.x2tics));
    std::printf("y2tics=%s\n", YesNo(s.y2tics));
    std::printf("ratio=%f\n", s.ratio);
    if (s.termGiven) std::printf("term='%s'\n", s.term.c_str());
    std::printf("bglp1=%s\n", YesNo(s.bglp1));
    std::printf("multiplot=%s\n", YesNo(s.multiplot));
    std::printf("autoshifts=%s\n", YesNo(s.autoshifts));
    std::printf("shiftmult=%f\n", s.shiftmult);
    std::printf("lw=%f\n", s.lw);
    std::printf("psf=%f\n", s.psf);
    std::printf("smsf=%f\n", s.smsef);
    std::printf("efa=%f\n", s.efa);
    // The list texts are echoed only when their option was given; the masks and set lists parsed
    // from them are not echoed.
    if (s.dreadGiven) std::printf("dread='%s'\n", s.dread.c_str());
    if (s.dcombineGiven) std::printf("dcombine='%s'\n", s.dcombine.c_str());
    if (s.dataGiven) std::printf("data='%s'\n", s.data.c_str());
    if (s.creadGiven) std::printf("cread='%s'\n", s.cread.c_str());
    if (s.ccombineGiven) std::printf("ccombine='%s'\n", s.ccombine.c_str());
    if (s.curvesGiven) std::printf("curves='%s'\n", s.curves.c_str());
    std::printf("table=%d\n", s.table);
}

// Applies a set-list option; false on a bad list (both messages printed).
bool TakeSetList(const char* option, const std::string& text, SetList& list)
{
    // Empty text is rejected before ParseSetList is called; a nonzero result from ParseSetList
    // also counts as a bad list.
    if (text.empty() || ParseSetList(text, list)) {
        std::fprintf(stderr, "%s: wrong data description: '%s'\n", option, text.c_str());
        return false;
    }
    return true;
}

// Applies an image option; false when the name may not go into a gnuplot script.
bool TakeImage(const char* option, int kind, const std::string& name, CurvistaSettings& s)
{
    // A nonzero CheckOutputName result rejects the name and leaves the earlier image settings in
    // place. Each accepted image option overwrites kind and name, so "--png a.png --svg b.svg"
    // ends as SVG to b.svg.
    if (CheckOutputName(name)) {
        std::fprintf(stderr, "%s: wrong file name (a line feed or a leading '|'): '%s'\n", option,
                     name.c_str());
        return false;
    }
    s.imageKind = kind;
    s.imageName = name;
    return true;
}

// Applies the terminal option; false when the text may not go into "set terminal".
bool TakeTerminal(const std::string& term, CurvistaSettings& s)
{
    // The text and its flag are stored before the check, but a rejected terminal still stops the
    // run at the failed test, before anything is echoed.
    s.term = term;
    s.termGiven = 1;
    // CheckTerminal gives 0 for an accepted description. Any code other than the three named ones
    // falls to the default message about fontfile and jsdir.
    switch (CheckTerminal(term)) {
    case 0: return true;
    case TerminalBadText:
        std::fprintf(stderr, "term: wrong terminal description (a terminal name and option words of "
                     "letters, digits, blanks, ',', '.', '+', '-', '_', '#' and closed quotes "
                     "without '`' or '@'): '%s'\n",
                     term.c_str());
        return false;
    case TerminalTooLong:
        std::fprintf(stderr, "term: wrong terminal description (more than %zu characters): '%s'\n",
                     MaxTerminalText, term.c_str());
        return false;
    case TerminalNotListed:
        std::fprintf(stderr, "term: wrong terminal (one of %s, with its option words): '%s'\n",
                     TerminalList().c_str(), term.c_str());
        return false;
    default:
        std::fprintf(stderr, "term: wrong terminal option (fontfile and jsdir read a file): '%s'\n",
                     term.c_str());
        return false;
    }
}
}  // namespace

// Numeric options are written into s by popt through the table's pointers; string and flag options
// are applied in the switch below.
int CurvistaOptions(int argc, char** argv, CurvistaSettings& s, std::string& path)
{
    // termHelp has to live as long as the table, because the table keeps only its c_str() pointer
    // as the help text of --term; it is built first so that popt's help output can list the
    // terminals.
    const std::string termHelp = "Set terminal to 'tname' (" + TerminalList() + ")";
    struct poptOption table[] = {
        {"version", 'v', POPT_ARG_NONE, nullptr, OptVersion, "Print version", nullptr},
        {"png", '\0', POPT_ARG_STRING, nullptr, OptPng, "Create image 'filename' in PNG format",
         "filename"},
        {"eps", '\0', POPT_ARG_STRING, nullptr, OptEps, "Create image 'filename' in EPS format",
         "filename"},
        {"svg", '\0', POPT_ARG_STRING, nullptr, OptSvg, "Create image 'filename' in SVG format",
         "filename"},
        {"imgw", 'w', POPT_ARG_INT, &s.width, OptImgw, "Width of image in pixels", "width"},
        {"imgl", 'l', POPT_ARG_INT, &s.height, OptImgl, "Length of image in pixels", "length"},
        {"grid", '\0', POPT_ARG_NONE, nullptr, OptGrid, "Plot grid", nullptr},
        {"legend", '\0', POPT_ARG_NONE, nullptr, OptLegend, "Plot legend", nullptr},
        {"no-xtics", '\0', POPT_ARG_NONE, nullptr, OptNoXtics, "Do not plot xtics", nullptr},
        {"ytics", '\0', POPT_ARG_NONE, nullptr, OptYtics, "Plot ytics", nullptr},
        {"x2tics", '\0', POPT_ARG_NONE, nullptr, OptX2tics, "Plot x2tics", nullptr},
        {"y2tics", '\0', POPT_ARG_NONE, nullptr, OptY2tics, "Plot y2tics", nullptr},
        {"ratio", 'r', POPT_ARG_DOUBLE, &s.ratio, OptRatio, "Set aspect ratio for the image",
         "ratio"},
        {"term", '\0', POPT_ARG_STRING, nullptr, OptTerm, termHelp.c_str(), "tname"},
        {"bglp1", '\0', POPT_ARG_NONE, nullptr, OptBglp1, "Add 1 to background data", nullptr},
        {"no-multiplot", '\0', POPT_ARG_NONE, nullptr, OptNoMultiplot,
         "Plot curves in separate windows", nullptr},
        {"no-autoshifts", '\0', POPT_ARG_NONE, nullptr, OptNoAutoshifts,
         "No auto shifts for data in ccombine mode", nullptr},
        {"shiftmult", '\0', POPT_ARG_DOUBLE, &s.shiftmult, OptShiftmult, "Shift multiplier",
         "shift"},
        {"lw", '\0', POPT_ARG_DOUBLE, &s.lw, OptLw, "Factor for width of lines", "factor"},
        {"elw", '\0', POPT_ARG_DOUBLE, &s.elw, OptElw, "Factor for width of error bars", "factor"},
        {"psf", '\0', POPT_ARG_DOUBLE, &s.psf, OptPsf, "Factor for size of exp. data points",
         "factor"},
        {"smsef", '\0', POPT_ARG_DOUBLE, &s.smsef, OptSmsef,
         "Factor for standard deviations of sM(s)", "factor"},
        {"efa", '\0', POPT_ARG_DOUBLE, &s.efa, OptEfa,
         "Transparency factor for filled areas of standard deviations", "factor"},
        {"dread", 'd', POPT_ARG_STRING, nullptr, OptDread,
         "Read only indicated data types "
         "(int,tint,dint,rint,lint,bgl,rbgl,lbgl,sms,tsms,dsms,sec,iat,smss,ints,all)",
         "types"},
        {"dcombine", '\0', POPT_ARG_STRING, nullptr, OptDcombine,
         "Plot indicated data types on the same graph", "types"},
        {"data", '\0', POPT_ARG_STRING, nullptr, OptData, "Combination of --dread and --dcombine",
         "types"},
        {"table", 't', POPT_ARG_INT, &s.table, OptTable,
         "Table number, from which data should be read", "integer"},
        {"cread", 'c', POPT_ARG_STRING, nullptr, OptCread,
         "Read only indicated data set(s) (e.g. 1-1,2-1)", "curves"},
        {"ccombine", '\0', POPT_ARG_STRING, nullptr, OptCcombine,
         "Plot indicated data on the same graph", "curves"},
        {"curves", '\0', POPT_ARG_STRING, nullptr, OptCurves,
         "Combination of --cread and --ccombine", "curves"},
        {"smserrbars", '\0', POPT_ARG_NONE, nullptr, OptSmsErrBars,
         "Plot sM(s) standard deviations as error bars", nullptr},
        {"dsmserrbars", '\0', POPT_ARG_NONE, nullptr, OptDsmsErrBars,
         "Plot sM(s) standard deviations as error bars for delta sM(s)", nullptr},
        {"smserrfill", '\0', POPT_ARG_NONE, nullptr, OptSmsErrFill,
         "Plot sM(s) standard deviations as filled area", nullptr},
        {"dsmserrfill", '\0', POPT_ARG_NONE, nullptr, OptDsmsErrFill,
         "Plot sM(s) standard deviations as filled area for delta sM(s)", nullptr},
        {"dsmslerrfill", '\0', POPT_ARG_NONE, nullptr, OptDsmsLevelErrFill,
         "Plot sM(s) standard deviations as filled area for levels of delta sM(s)", nullptr},
        {"style_sms", '\0', POPT_ARG_INT, &s.smsStyle, OptStyleSms, "Plot style for sM(s)",
         "style"},
        {"ptype_sms", '\0', POPT_ARG_INT, &s.smsPointType, OptPtypeSms, "Point type for sM(s)",
         "type"},
        {"xmin", '\0', POPT_ARG_DOUBLE, &s.xmin, OptXmin, "Set minimal value on the x-scale",
         "value"},
        {"xmax", '\0', POPT_ARG_DOUBLE, &s.xmax, OptXmax, "Set maximal value on the x-scale",
         "value"},
        POPT_AUTOHELP POPT_TABLEEND};

    // The context is wrapped in its owner at once, so no return path leaks it; popt takes argv as
    // const char**.
    PoptContextOwner owner{poptGetContext(argv[0], argc, const_cast<const char**>(argv), table, 0)};
    poptContext con = owner.con;
    poptSetOtherOptionHelp(con, "[options...] inputfile");
    // With no argument at all, only the usage line is printed, and the run ends with exit status 0
    // before any option is parsed.
    if (argc < 2) {
        poptPrintUsage(con, stdout, 0);
        return OptDone;
    }

    // Failures are collected rather than returned at once, so every bad option prints its own
    // message before the phase fails.
    bool failed = false;
    int rc;
    // poptGetNextOpt returns -1 when the options are exhausted and a value below -1 on a popt
    // error.
    while ((rc = poptGetNextOpt(con)) > 0) {
        switch (rc) {
        // --version prints and parsing goes on, so an input file is still required afterwards.
        case OptVersion: std::printf("Curvista version %s\n", VornVersion); break;
        case OptPng: failed |= !TakeImage("png", ImagePng, TakeOptArg(con), s); break;
        case OptEps: failed |= !TakeImage("eps", ImageEps, TakeOptArg(con), s); break;
        case OptSvg: failed |= !TakeImage("svg", ImageSvg, TakeOptArg(con), s); break;
        case OptGrid: s.grid = 1; break;
        case OptLegend: s.legend = 1; break;
        case OptNoXtics: s.xtics = 0; break;
        case OptYtics: s.ytics = 1; break;
        case OptX2tics: s.x2tics = 1; break;
        case OptY2tics: s.y2tics = 1; break;
        case OptTerm: failed |= !TakeTerminal(TakeOptArg(con), s); break;
        case OptBglp1: s.bglp1 = 1; break;
        case OptNoMultiplot: s.multiplot = 0; break;
        case OptNoAutoshifts: s.autoshifts = 0; break;
        case OptSmsErrBars: s.smsErrBars = 1; break;
        case OptDsmsErrBars: s.dsmsErrBars = 1; break;
        case OptSmsErrFill: s.smsErrFill = 1; break;
        case OptDsmsErrFill: s.dsmsErrFill = 1; break;
        case OptDsmsLevelErrFill: s.dsmsLevelErrFill = 1; break;
        case OptDread:
            s.dread = TakeOptArg(con);
            s.dreadGiven = true;
            // The mask is cleared so that the list replaces the default TypeAllBits instead of
            // adding to it; TypeS is then always added, even when the list was bad.
            s.readMask = 0;
            if (ParseDataTypes(s.dread, s.readMask)) {
                std::fprintf(stderr, "dread: wrong data type description: '%s'\n", s.dread.c_str());
                failed = true;
            }
            s.readMask |= TypeS;
            break;
        case OptDcombine:
            s.dcombine = TakeOptArg(con);
            s.dcombineGiven = true;
            // Unlike --dread, no TypeS bit is added here, so a combine mask holds exactly the
            // parsed types.
            s.combineMask = 0;
            if (ParseDataTypes(s.dcombine, s.combineMask)) {
                std::fprintf(stderr, "dcombine: wrong data type description: '%s'\n",
                             s.dcombine.c_str());
                failed = true;
            }
            break;
        case OptData:
            s.data = TakeOptArg(con);
            s.dataGiven = true;
            // --data fills both masks from one list, and the combine mask also gets TypeS. A later
            // --dread or --dcombine resets only its own mask, so for each mask the last option
            // that sets it wins.
            s.readMask = 0;
            if (ParseDataTypes(s.data, s.readMask)) {
                std::fprintf(stderr, "data: wrong data type description: '%s'\n", s.data.c_str());
                failed = true;
            }
            s.readMask |= TypeS;
            s.combineMask = s.readMask;
            break;
        case OptCread:
            s.cread = TakeOptArg(con);
            s.creadGiven = true;
            failed |= !TakeSetList("cread", s.cread, s.readList);
            break;
        case OptCcombine:
            s.ccombine = TakeOptArg(con);
            s.ccombineGiven = true;
            failed |= !TakeSetList("ccombine", s.ccombine, s.combineList);
            break;
        case OptCurves:
            s.curves = TakeOptArg(con);
            s.curvesGiven = true;
            // The combine list is copied from the read list only when the read list parsed; on
            // failure it keeps its earlier value.
            if (TakeSetList("curves", s.curves, s.readList)) s.combineList = s.readList;
            else failed = true;
            break;
        // This also catches the codes of the int and double options, whose values popt has already
        // stored.
        default: break;  // numeric options: popt has stored the value
        }
    }
    // popt errors are reported before the collected failures. poptBadOption gives the offending
    // option as written, without alias expansion.
    if (rc < -1) {
        std::fprintf(stderr, "%s: %s (%d)\n", poptBadOption(con, POPT_BADOPTION_NOALIAS),
                     poptStrerror(rc), rc);
        return OptFailed;
    }
    // The run fails only after every option has been looked at, so all messages appear first.
    if (failed) return OptFailed;
    // Only the first leftover argument is taken as the input path; any further ones are not used.
    const char* input = poptGetArg(con);
    if (!input) {
        std::fprintf(stderr, "No input file defined.\n");
        return OptFailed;
    }
    path = input;
    // A numbered image (--no-multiplot) is never standard output.
    const bool imageOnStdout = s.imageKind != ImageNone && s.multiplot && ImageIsStandardOutput(s.imageName);
    // When either the image file or the terminal's window plot lands on standard output, the
    // original standard output is kept for gnuplot in drawFd.
    if (imageOnStdout || (s.termGiven && TerminalImageOnStandardOutput(s.term))) {
        s.drawFd = KeepStandardOutputForDrawing();
        // The image goes to drawFd only when that descriptor differs from 1; otherwise
        // imageOnStdout stays false and the image is written by its name.
        s.imageOnStdout = imageOnStdout && s.drawFd != 1;
    }
    // The echo comes after the standard output has been kept for drawing, so on such a run it does
    // not mix with gnuplot's output.
    EchoSettings(s);
    return OptRun;
}
