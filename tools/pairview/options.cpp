// Pairview's option phase: the popt table, the option effects, the echo of the settings.
#include "tools/pairview/options.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <popt.h>

#include "tools/gnuplot/gnuplot.h"
#include "version.h"

namespace {
// Option codes returned by popt.
enum OptCode {
    OptVersion = 1, OptPng, OptEps, OptSvg, OptImgw, OptImgl, OptTf, OptPsf, OptEf, OptEfa,
    OptMlw, OptDlw, OptTlw, OptGrid, OptNoLegend, OptAdfile, OptNoXtics, OptYtics, OptX2tics,
    OptY2tics, OptDshift, OptRatio, OptYmin, OptTerm, OptRdfErrBars, OptDeltaLevelErrFill
};

// Releases the popt context when the option phase ends, however it ends.
struct PoptContextOwner {
    // The context from poptGetContext; the destructor frees it, so every return of PairviewOptions
    // releases it, the early usage return and the popt error return included.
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
    // poptGetOptArg hands over a malloc'd string that std::free releases when arg goes out of
    // scope; a null pointer gives an empty string rather than constructing std::string from null.
    std::unique_ptr<char, decltype(&std::free)> arg(poptGetOptArg(con), &std::free);
    return arg ? std::string(arg.get()) : std::string();
}

// Each image option overwrites imageKind and imageName, so at most one image line is printed: with
// --png a.png --svg b.svg only svg='b.svg' appears. When standard output has been kept for
// drawing, these lines go to standard error.
void EchoSettings(const PairviewSettings& s)
{
    std::printf("imgw=%d, imgl=%d\n", s.width, s.height);
    if (s.imageKind == ImagePng) std::printf("png='%s'\n", s.imageName.c_str());
    if (s.imageKind == ImageEps) std::printf("eps='%s'\n", s.imageName.c_str());
    if (s.imageKind == ImageSvg) std::printf("svg='%s'\n", s.imageName.c_str());
    std::printf("tf=%f\n", s.tf);
    std::printf("mlw=%f\n", s.mlw);
    std::printf("dlw=%f\n", s.dlw);
    std::printf("tlw=%f\n", s.tlw);
    std::printf("psf=%f\n", s.psf);
    std::printf("grid=%s\n", YesNo(s.grid));
    std::printf("legend=%s\n", YesNo(s.legend));
    if (s.adfileGiven) std::printf("adfile='%s'\n", s.adfile.c_str());
    std::printf("xtics=%s\n", YesNo(s.xtics));
    std::printf("ytics=%s\n", YesNo(s.ytics));
    std::printf("x2tics=%s\n", YesNo(s.x2tics));
    std::printf("y2tics=%s\n", YesNo(s.y2tics));
    std::printf("dshift=%f\n", s.dshift);
    std::printf("ratio=%f\n", s.ratio);
    std::printf("ymin=%e\n", s.ymin);
    std::printf("ef=%f\n", s.ef);
    if (s.termGiven) std::printf("term='%s'\n", s.term.c_str());
}

// Applies an image option; false when the name may not go into a gnuplot script.
bool TakeImage(const char* option, int kind, const std::string& name, PairviewSettings& s)
{
    // The settings keep their earlier image when the name is refused; the caller only records the
    // failure and goes on, so later options are still checked and reported.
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
bool TakeTerminal(const std::string& term, PairviewSettings& s)
{
    // The text is stored even when it is refused; the caller returns OptFailed after the loop, so
    // a refused terminal never reaches a script.
    s.term = term;
    s.termGiven = 1;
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
    // TerminalReadsFile lands here, as would any other nonzero outcome.
    default:
        std::fprintf(stderr, "term: wrong terminal option (fontfile and jsdir read a file): '%s'\n",
                     term.c_str());
        return false;
    }
}
}  // namespace

int PairviewOptions(int argc, char** argv, PairviewSettings& s, std::string& path)
{
    // popt keeps termHelp.c_str() as the help pointer, so the string must live as long as the
    // table and the context; it is declared first and lasts until the function returns.
    const std::string termHelp = "Set terminal to 'tname' (" + TerminalList() + ")";
    // Numeric options write straight into the fields of s through their arg pointers, so an option
    // that is not given leaves that field as the caller set it. String and flag options have no
    // pointer and are handled by code in the loop.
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
        {"tf", '\0', POPT_ARG_DOUBLE, &s.tf, OptTf, "Factor for heights of terms", "factor"},
        {"psf", '\0', POPT_ARG_DOUBLE, &s.psf, OptPsf, "Factor for size of exp. data points",
         "factor"},
        {"ef", '\0', POPT_ARG_DOUBLE, &s.ef, OptEf, "Factor for standard deviations of RDF",
         "factor"},
        {"efa", '\0', POPT_ARG_DOUBLE, &s.efa, OptEfa,
         "Transparency factor for filled areas of standard deviations", "factor"},
        {"mlw", '\0', POPT_ARG_DOUBLE, &s.mlw, OptMlw, "Factor for width of model line", "factor"},
        {"dlw", '\0', POPT_ARG_DOUBLE, &s.dlw, OptDlw, "Factor for width of delta line(s)",
         "factor"},
        {"tlw", '\0', POPT_ARG_DOUBLE, &s.tlw, OptTlw, "Factor for width of term lines", "factor"},
        {"grid", '\0', POPT_ARG_NONE, nullptr, OptGrid, "Plot grid", nullptr},
        {"no-legend", '\0', POPT_ARG_NONE, nullptr, OptNoLegend, "Do not plot legend", nullptr},
        {"adfile", 'a', POPT_ARG_STRING, nullptr, OptAdfile,
         "Read additional delta curves from 'filename'", "filename"},
        {"no-xtics", '\0', POPT_ARG_NONE, nullptr, OptNoXtics, "Do not plot xtics", nullptr},
        {"ytics", '\0', POPT_ARG_NONE, nullptr, OptYtics, "Plot ytics", nullptr},
        {"x2tics", '\0', POPT_ARG_NONE, nullptr, OptX2tics, "Plot x2tics", nullptr},
        {"y2tics", '\0', POPT_ARG_NONE, nullptr, OptY2tics, "Plot y2tics", nullptr},
        {"dshift", '\0', POPT_ARG_DOUBLE, &s.dshift, OptDshift, "Set shift for the main delta curve",
         "shift"},
        {"ratio", 'r', POPT_ARG_DOUBLE, &s.ratio, OptRatio, "Set aspect ratio for the image",
         "ratio"},
        {"ymin", '\0', POPT_ARG_DOUBLE, &s.ymin, OptYmin, "Set minimal value on the y-scale",
         "value"},
        {"term", '\0', POPT_ARG_STRING, nullptr, OptTerm, termHelp.c_str(), "tname"},
        {"rdferrbars", '\0', POPT_ARG_NONE, nullptr, OptRdfErrBars,
         "Plot RDF with standard deviations as error bars", nullptr},
        {"deltalerrfill", '\0', POPT_ARG_NONE, nullptr, OptDeltaLevelErrFill,
         "Plot standard deviations as filled area around delta level", nullptr},
        POPT_AUTOHELP POPT_TABLEEND};

    PoptContextOwner owner{poptGetContext(argv[0], argc, const_cast<const char**>(argv), table, 0)};
    poptContext con = owner.con;
    poptSetOtherOptionHelp(con, "[options...] inputfile");
    // With no arguments at all, only the usage goes to standard output and OptDone is returned:
    // nothing is parsed or echoed.
    if (argc < 2) {
        poptPrintUsage(con, stdout, 0);
        return OptDone;
    }

    bool failed = false;
    int rc;
    // Positive values are the OptCode values of the table; -1 ends the options and anything below
    // -1 is a popt error.
    while ((rc = poptGetNextOpt(con)) > 0) {
        switch (rc) {
        case OptVersion: std::printf("Pairview version %s\n", VornVersion); break;
        // failed is or-ed rather than returned at once, so every wrong image name or terminal on
        // the command line gets its own message.
        case OptPng: failed |= !TakeImage("png", ImagePng, TakeOptArg(con), s); break;
        case OptEps: failed |= !TakeImage("eps", ImageEps, TakeOptArg(con), s); break;
        case OptSvg: failed |= !TakeImage("svg", ImageSvg, TakeOptArg(con), s); break;
        case OptGrid: s.grid = 1; break;
        case OptNoLegend: s.legend = 0; break;
        case OptAdfile:
            s.adfile = TakeOptArg(con);
            s.adfileGiven = true;
            break;
        case OptNoXtics: s.xtics = 0; break;
        case OptYtics: s.ytics = 1; break;
        case OptX2tics: s.x2tics = 1; break;
        case OptY2tics: s.y2tics = 1; break;
        case OptTerm: failed |= !TakeTerminal(TakeOptArg(con), s); break;
        case OptRdfErrBars: s.rdfErrBars = 1; break;
        case OptDeltaLevelErrFill: s.deltaLevelErrFill = 1; break;
        // Numeric options and any code without a case land here; popt has already stored the
        // numeric values.
        default: break;  // numeric options: popt has stored the value
        }
    }
    // A popt error, such as an unknown option or a bad number, is reported with the option that
    // caused it and takes precedence over the failures of TakeImage and TakeTerminal.
    if (rc < -1) {
        std::fprintf(stderr, "%s: %s (%d)\n", poptBadOption(con, POPT_BADOPTION_NOALIAS),
                     poptStrerror(rc), rc);
        return OptFailed;
    }
    if (failed) return OptFailed;
    // Only the first argument that is not an option is taken as the input; any further ones are
    // ignored.
    const char* input = poptGetArg(con);
    if (!input) {
        std::fprintf(stderr, "No input file defined.\n");
        return OptFailed;
    }
    path = input;
    // Only an image option can make imageOnStdout true; a terminal alone (--term png into a pipe)
    // still moves standard output but leaves the image flag false.
    const bool imageOnStdout = s.imageKind != ImageNone && ImageIsStandardOutput(s.imageName);
    if (imageOnStdout || (s.termGiven && TerminalImageOnStandardOutput(s.term))) {
        // On failure KeepStandardOutputForDrawing returns 1 and changes nothing, so drawFd stays
        // standard output and imageOnStdout is forced false. With --png /dev/stdout into a pipe it
        // returns the new descriptor, say 3, and imageOnStdout becomes true.
        s.drawFd = KeepStandardOutputForDrawing();
        s.imageOnStdout = imageOnStdout && s.drawFd != 1;
    }
    // The echo comes after the descriptor move on purpose: when standard output is kept for the
    // drawing, these lines go to standard error and do not mix with the image.
    EchoSettings(s);
    return OptRun;
}
