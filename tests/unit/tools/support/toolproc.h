// Runs a plot tool as a child process, with a fake gnuplot first in PATH when asked,
// and the scratch folders and files of those runs.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

struct ToolResult {
    int status = -1;  // exit status when the process exited
    int signal = 0;   // the signal that ended it, 0 when it exited
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs binary (argv[0] name) with args in dir. With pathFirst, that folder comes first
// in PATH.
ToolResult RunTool(const std::string& binary, const std::string& name,
                   const std::vector<std::string>& args, const std::string& dir,
                   const std::string& pathFirst = "");

// A tool started in the background, for a test that waits on it or signals it.
struct ToolProcess {
    pid_t pid = -1;
    std::string dir;
};

// Starts binary as RunTool runs it, with the settings env ("TMPDIR=...") added to its
// environment; SIGALRM ends it after timeLimit seconds (0: never), so that a tool that
// waits for ever cannot hang the test. With stdoutFd not -1 its standard output is that
// descriptor (FinishTool then gives no standard output).
ToolProcess StartTool(const std::string& binary, const std::string& name,
                      const std::vector<std::string>& args, const std::string& dir,
                      const std::string& pathFirst, const std::vector<std::string>& env,
                      unsigned timeLimit, int stdoutFd = -1);

// Runs binary as RunTool does, with standard output a pipe that is read to its end: out
// holds what came through it, from the tool and from its gnuplot.
ToolResult RunToolIntoPipe(const std::string& binary, const std::string& name,
                           const std::vector<std::string>& args, const std::string& dir);

// A tool ended by a signal soon after its start, as a user's kill or Ctrl-C ends it.
struct EarlyEnd {
    ToolResult result;
    bool allGone = false;                // the tool and every process it started had ended
    std::vector<std::string> tempAfter;  // the files of its temporary folder then
    bool imageMade = false;              // x.png exists
    std::string image;                   // its bytes
};

// Runs binary with args plus "--png x.png run.log" in a fresh folder holding logText as
// run.log, with a real gnuplot and a fresh temporary folder (TMPDIR), sends it sig after
// delay seconds, and looks at what is left once the tool and all it started have ended
// (a gnuplot left running would write its image after the tool's end).
EarlyEnd EndEarly(const std::string& binary, const std::string& name, const std::vector<std::string>& args,
                  const std::string& logText, int sig, double delay);

// Waits for the tool to end: what it printed and how it ended.
ToolResult FinishTool(const ToolProcess& tool);

// Starts a process that opens the FIFO at fifo for reading, as a viewer waiting for an
// image does, and copies what it reads into the file copy; SIGALRM ends it after
// timeLimit seconds. Its process id.
pid_t StartFifoReader(const std::string& fifo, const std::string& copy, unsigned timeLimit);

// Waits for the process pid to end: its exit status, or -1 when a signal ended it.
int WaitProcess(pid_t pid);

// Waits until the file at path exists, at most seconds; whether it does.
bool WaitForFile(const std::string& path, int seconds);

// A plot tool run as "--png view.png run.log" in a fresh folder, with logText as
// run.log, the FIFO view.png as its image, a fake gnuplot first in PATH and a
// temporary folder of its own (TMPDIR), and what became of it.
struct FifoImageRun {
    bool fifoMade = false;  // view.png was made a FIFO (nothing else ran if not)
    ToolResult result;
    // PlotIntoFifo: the exit status of the FIFO's reader, what it read, and whether
    // view.png is still a FIFO.
    int readerStatus = -1;
    std::string seen;
    bool stillFifo = false;
    // EndWhileWaitingOnFifo: whether gnuplot had drawn before the signal, and the
    // temporary folder's files then.
    bool drawn = false;
    std::vector<std::string> tempDuring;
    std::vector<std::string> tempAfter;  // the temporary folder's files at the end
};

// The tool writes its image into the FIFO, whose reader is there from the start.
FifoImageRun PlotIntoFifo(const std::string& binary, const std::string& name, const std::string& logText);

// The tool, its image drawn and no reader at the FIFO, is sent sig while it waits.
FifoImageRun EndWhileWaitingOnFifo(const std::string& binary, const std::string& name, const std::string& logText,
                                   int sig);

// A fresh empty folder under the system's temporary folder, removed by the destructor.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // The names of the files in the folder, sorted.
    std::vector<std::string> Files() const;

private:
    std::string path_;
};

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
bool FileExists(const std::string& path);

// What a fake gnuplot writes into the files its "set output" lines name.
enum class FakeImage {
    Whole,  // the smallest image of the terminal's kind that counts as whole
    None,   // nothing: the files stay as they are
};

// Writes an executable "gnuplot" into dir/bin that appends its input to dir/script.gp
// and its arguments to dir/args, writes images into the files its "set output" lines
// name (their names go to dir/outputs, one a line), then runs tail (shell text, e.g.
// "exit 1"). Returns the bin folder.
std::string FakeGnuplot(const ScratchDir& dir, const std::string& tail = "exit 0",
                        FakeImage image = FakeImage::Whole);

// The PNG image that FakeGnuplot writes.
std::string FakePng();

// Width and height of a PNG file from its header; false when it is no PNG.
bool PngSize(const std::string& path, int& width, int& height);
