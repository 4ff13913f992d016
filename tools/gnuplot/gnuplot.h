// The pipe into gnuplot, and the quoting of the texts that go into its script; both
// plot tools drive gnuplot through it.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

// Image kinds.
constexpr int ImageNone = 0;
constexpr int ImagePng = 1;
constexpr int ImageEps = 2;
constexpr int ImageSvg = 3;

// A name that may go into a gnuplot script as an output file: no line feed, no
// leading '|' (gnuplot would pipe into a shell command). 0; 1 refused.
int CheckOutputName(const std::string& name);

// The terminals a terminal text may name: every terminal of the gnuplot the tools drive
// (Debian's gnuplot-nox, and x11, xlib, wxt and qt of gnuplot-x11 and gnuplot-qt) that
// neither runs a script nor reads a file, with gnuplot's short names pdf and eps (for
// pdfcairo and epscairo). The screens come first; the file and printer terminals write
// the window plot onto standard output. lua and tikz run a lua script: not listed.
constexpr const char* TerminalNames[] = {
    "x11", "wxt", "qt", "dumb", "sixelgd", "sixeltek", "domterm", "tek40xx", "tek410x", "vttek",
    "xterm", "png", "pngcairo", "jpeg", "gif", "svg", "postscript", "epscairo", "pdfcairo", "pdf",
    "eps", "canvas", "emf", "cairolatex", "cgm", "context", "dxf", "epslatex", "fig", "mf", "mp",
    "pbm", "pict2e", "pslatex", "pstex", "pstricks", "texdraw", "tkcanvas", "xlib", "dpu414",
    "epson_180dpi", "epson_60dpi", "epson_lx800", "hp500c", "hpdj", "hpgl", "hpljii", "hppj",
    "nec_cp6", "okidata", "pcl5", "starc", "tandy_60dpi", "unknown"};

// The screens of TerminalNames, which draw in a window of their own or onto the text
// terminal (through standard output, to be seen there), and unknown, which draws
// nothing. Every other listed terminal writes a file: the window plot as an image onto
// standard output.
constexpr const char* ScreenTerminals[] = {
    "x11", "wxt", "qt", "dumb", "sixelgd", "sixeltek", "domterm", "tek40xx", "tek410x", "vttek", "xterm", "unknown"};

// The longest terminal text taken, in characters as the user counts them (UTF-8 code
// points; a byte that is no part of one counts as one): gnuplot 5.4 aborts on a font
// or a name of some hundreds of bytes ("buffer overflow detected"; svg's name from 960
// bytes on, its font from 973), and 200 characters are at most 800 bytes. No real
// option text comes near this.
constexpr std::size_t MaxTerminalText = 200;

// The names of TerminalNames joined by ", ", for the help and the messages.
std::string TerminalList();

// Outcomes of CheckTerminal.
constexpr int TerminalBadText = 1;    // a character that could call or add something
constexpr int TerminalNotListed = 2;  // a terminal that is not in TerminalNames
constexpr int TerminalReadsFile = 3;  // an option word that reads a file into the output
constexpr int TerminalTooLong = 4;    // more than MaxTerminalText characters

// A terminal text that may go into "set terminal", where gnuplot evaluates the option
// words as expressions: a terminal name and option words of letters, digits, blanks and
// , . + - _ #, with closed quoted texts that hold no backquote or '@'. Nothing in it can
// call a function (system("...")), expand a macro or add a command. The first word is a
// name of TerminalNames, written out: the lua terminals (lua, tikz) run a script, a named
// one or one found in the working folder. No option word is fontfile (postscript copies
// the named file into its output; gnuplot takes "fontf" and longer) or jsdir (svg copies
// the script of that folder into a standalone file). At most MaxTerminalText characters.
// 0; otherwise the outcome above.
int CheckTerminal(const std::string& term);

// A file the tool reads, which no image may overwrite: its path and what it is, for
// the message ("the log").
struct ReadFile {
    std::string path;
    std::string what;
};

// Why the image file name cannot be written, tried before gnuplot starts: "" when it
// can. It may not be a file the tool reads (also through a link or as a hard link), nor,
// as a numbered name the tool made (1_x.png), a symbolic link: the user never typed that
// name. Otherwise an existing file is opened for writing and left unchanged, a missing
// one is created and removed again; their failure gives its errno text. With fd not -1
// the image goes onto that open descriptor (standard output), which may only not be a
// file the tool reads.
std::string ImageFileProblem(const std::string& name, bool numbered, const std::vector<ReadFile>& reads,
                             int fd = -1);

// What gnuplot draws onto standard output is all that goes there when standard output
// is a pipe or a file (a terminal or /dev/null takes the tool's lines beside a drawing
// unharmed). Whether it is one, and the image file name is it (--png /dev/stdout, or the
// file standard output goes into).
bool ImageIsStandardOutput(const std::string& name);
// Whether it is one, and the terminal text names a file terminal (one that is not in
// ScreenTerminals), whose window plot is an image on it.
bool TerminalImageOnStandardOutput(const std::string& term);

// Keeps standard output for what gnuplot draws and sends the tool's own lines to
// standard error from now on: the standard output the tool was started with moves to a
// new descriptor (close-on-exec), which is returned, and descriptor 1 becomes a copy of
// standard error. Lines already printed but still in stdout's buffer (a pipe's or a
// file's is flushed only when full) go to standard error with the rest. 1 when the
// descriptors cannot be had: nothing changes.
int KeepStandardOutputForDrawing();

// name as a double-quoted gnuplot string that can only ever be a string: '\' and '"'
// escaped, and the backquote (gnuplot runs `...` as a shell command even inside
// double quotes) written as the octal escape \140.
std::string GnuplotQuoted(const std::string& name);

// text as a single-quoted gnuplot string (no escapes and no command substitution
// inside): every "'" doubled, line feeds dropped.
std::string GnuplotTitle(const std::string& text);

// Appends printf-formatted text to out.
void AppendF(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

constexpr int GnuplotCloseFailed = 1;
constexpr int GnuplotWriteFailed = 2;

// Why no image is written after GnuplotPipe::Close gave the failure bits rc (not 0): the
// reason of a "Cannot write image file" line.
std::string GnuplotFailure(int rc);

// One "gnuplot -persist" process fed through a pipe, started without a shell. SIGPIPE
// is ignored while the program runs, so a gnuplot that dies early turns into a failed
// write. While it runs, SIGTERM, SIGINT, SIGHUP and SIGQUIT end it before they end the
// tool (and remove the temporary image, ImageOutput): left alone, it would go on drawing
// from a script cut short and write its image after the tool is gone.
class GnuplotPipe {
public:
    GnuplotPipe() = default;
    ~GnuplotPipe();  // ends the input and waits for gnuplot
    GnuplotPipe(const GnuplotPipe&) = delete;
    GnuplotPipe& operator=(const GnuplotPipe&) = delete;

    // Starts gnuplot with stdoutFd as its standard output. 0; otherwise the errno of
    // the failure.
    int Open(int stdoutFd = 1);
    // Sends text; a failure is kept for Close.
    void Write(const std::string& text);
    // Ends gnuplot's input and waits for it. 0, or the failures as bits:
    // GnuplotCloseFailed (gnuplot ended with an error, or could not be waited for),
    // GnuplotWriteFailed (a write failed; writeError holds its errno).
    int Close();
    int writeError = 0;

private:
    int fd_ = -1;    // the writing end of the pipe
    pid_t pid_ = 0;  // gnuplot, 0 when none runs
};

// An image that gnuplot draws into a temporary file of the tool's own, and that the tool
// then writes under the asked-for name itself: gnuplot says nothing when its write fails
// (a full disk, /dev/full), so only a write of our own sees the failure and its reason.
// The asked-for file is not touched before a whole image is there, and not at all when
// gnuplot fails (the caller does not deliver). The temporary file goes also when
// SIGTERM, SIGINT, SIGHUP or SIGQUIT ends the tool; one ImageOutput is made at a time.
class ImageOutput {
public:
    ImageOutput() = default;
    ~ImageOutput();  // removes the temporary file
    ImageOutput(const ImageOutput&) = delete;
    ImageOutput& operator=(const ImageOutput&) = delete;

    // Makes the temporary file (tool names it). "" on success; otherwise the reason.
    std::string Make(const char* tool);
    // The file gnuplot is told to write.
    const std::string& DrawnName() const { return temp_; }
    // Writes the image of kind (ImagePng, ImageEps, ImageSvg) that gnuplot drew under
    // name (with fd not -1: onto that descriptor, standard output), after the checks of
    // ImageFileProblem once more on the opened file. A file is written whole or left as
    // it was: the end signals wait while it is written. "" on success; otherwise the
    // reason, and a file the write created is removed again.
    std::string Deliver(int kind, const std::string& name, bool numbered, const std::vector<ReadFile>& reads,
                        int fd = -1);

private:
    std::string temp_;
};

// Whether data holds a whole image of kind as gnuplot writes it: from its signature to
// its closing part (PNG's IEND chunk, the PostScript trailer, the closing svg tag), so
// that an image cut short by a failed write is not taken.
bool CompleteImage(int kind, const std::string& data);
