// The pipe into gnuplot, and the quoting of the texts that go into its script.
#pragma once
#include <cstdio>
#include <string>

// A name that may go into a gnuplot script as an output file: no line feed, no
// leading '|' (gnuplot would pipe into a shell command). 0; 1 refused.
int CheckOutputName(const std::string& name);

// The terminals a terminal text may name: gnuplot's screen terminals and the file
// terminals that write one plot into one output, none of them runs a script.
constexpr const char* TerminalNames[] = {"x11", "wxt", "qt", "dumb", "png", "pngcairo", "jpeg",
                                         "gif", "svg", "postscript", "epscairo", "pdfcairo"};

// The names of TerminalNames joined by ", ", for the help and the messages.
std::string TerminalList();

// Outcomes of CheckTerminal.
constexpr int TerminalBadText = 1;    // a character that could call or add something
constexpr int TerminalNotListed = 2;  // a terminal that is not in TerminalNames
constexpr int TerminalReadsFile = 3;  // an option word that reads a file into the output

// A terminal text that may go into "set terminal", where gnuplot evaluates the option
// words as expressions: a terminal name and option words of letters, digits, blanks and
// , . + - _ #, with closed quoted texts that hold no backquote or '@'. Nothing in it can
// call a function (system("...")), expand a macro or add a command. The first word is a
// name of TerminalNames, written out: the lua terminals (lua, tikz) run a script, a named
// one or one found in the working folder. No option word is fontfile (postscript copies
// the named file into its output; gnuplot takes "fontf" and longer) or jsdir (svg copies
// the script of that folder into a standalone file). 0; otherwise the outcome above.
int CheckTerminal(const std::string& term);

// Whether gnuplot will be able to write the image file name: 0, or the errno of the
// failure. An existing file is opened for writing and left unchanged; a missing one is
// created and removed again.
int CheckImageFile(const std::string& name);

// name as a double-quoted gnuplot string that can only ever be a string: '\' and '"'
// escaped, and the backquote (gnuplot runs `...` as a shell command even inside
// double quotes) written as the octal escape \140.
std::string GnuplotQuoted(const std::string& name);

// Appends printf-formatted text to out.
void AppendF(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

constexpr int GnuplotCloseFailed = 1;
constexpr int GnuplotWriteFailed = 2;

// One "gnuplot -persist" process fed through a pipe. SIGPIPE is ignored while the
// program runs, so a gnuplot that dies early turns into a failed write.
class GnuplotPipe {
public:
    GnuplotPipe() = default;
    ~GnuplotPipe();
    GnuplotPipe(const GnuplotPipe&) = delete;
    GnuplotPipe& operator=(const GnuplotPipe&) = delete;

    // Starts gnuplot. 0; otherwise the errno of the failure.
    int Open();
    // Sends text; a failure is kept for Close.
    void Write(const std::string& text);
    // Ends gnuplot and waits for it. 0, or the failures as bits: GnuplotCloseFailed
    // (the close failed or gnuplot ended with an error), GnuplotWriteFailed (a write
    // failed; writeError holds its errno).
    int Close();
    int writeError = 0;

private:
    FILE* pipe_ = nullptr;
};
