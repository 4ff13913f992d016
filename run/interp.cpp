// The command interpreter.
#include "run/interp.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/fatal.h"
#include "core/fields.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/runstate.h"
#include "molecule/molecule.h"
#include "run/commands.h"

namespace {
// An input line holds at most 500 characters with its line end; one more read
// character shows that a line is too long.
constexpr std::size_t MaxLineChars = 500;
constexpr std::size_t LineBufSize = MaxLineChars + 2;

// The word of a command that names its molecule, or -1 when the command names
// none there.
int MolWord(const Command& c)
{
    switch (c.mol) {
    case MolArg::First: return 0;
    case MolArg::Second: return 1;
    default: return -1;
    }
}

// The open input file; closed on every way out of the interpreter, a fatal end in
// the harness build included.
struct InputFile {
    std::FILE* f;
    explicit InputFile(const char* path) : f(OpenForReading(path)) {}
    ~InputFile()
    {
        if (f) std::fclose(f);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    // The close whose failure the caller reports: 0 or EOF.
    int Close()
    {
        int rc = std::fclose(f);
        f = nullptr;
        return rc;
    }
};

// Runs one handled command with the result policy of its row.
void Execute(const Command& c, InpLine& line)
{
    // A missing name is the handler's syntax error; an unknown one skips the command.
    if (int w = MolWord(c); w >= 0 && line.word(w) && !MolOfCommand(line, w)) return;
    int rc = c.handler(line);
    if (c.result == Result::Tested && rc != 0) {
        Msg("%s: failed (ret=%d)\n", c.word, rc);
        FreeLine(line);
        Fatal(MsgBuf);
    }
}
} // namespace

void RunCommands(const char* path)
{
    InputFile in(path);
    if (!in.f) Fatal(Msg("Cannot open file '%s'", path));
    InpLineNo = 0;
    InpLine line;
    bool skipping = false;
    std::string label;
    char text[LineBufSize];

    for (;;) {
        FreeLine(line);
        if (!ReadTextLine(text, sizeof text, in.f, path)) break;
        InpLineNo++;
        if (std::strlen(text) == MaxLineChars + 1) {
            in.Close();
            Fatal(Msg("String '%s'\n is too long! Max allowed length is %zu.", text, MaxLineChars));
        }
        if (ParseLine(text, line) != 0) continue;
        if (EchoFlags & EchoCmd) LogMsg("%d> %s", InpLineNo, text);

        const char* cmd = line.name.c_str();
        if (skipping) {
            if (line.name == "LABEL") {
                if (!line.word(0)) Fatal(Msg("%s: no label name defined.", cmd));
                if (label == line.words[0]) {
                    label.clear();
                    skipping = false;
                }
            }
            continue;
        }
        if (line.name == "STOP") {
            if (in.Close() != 0) Fatal("Cannot close input file!");
            NormalEnd();
        }
        if (line.name == "GOTO") {
            if (!line.word(0)) Fatal(Msg("%s: no label defined.", cmd));
            label = line.words[0].substr(0, LineBufSize - 1);
            skipping = true;
            continue;
        }
        if (line.name == "LABEL") {
            if (!line.word(0)) Fatal(Msg("%s: no label defined.", cmd));
            continue;
        }
        const Command* c = FindCommand(cmd);
        if (!c) {
            Msg("Unknown command '%s'", cmd);
            FreeLine(line);
            Fatal(MsgBuf);
        }
        Execute(*c, line);
    }
    if (in.Close() != 0) Fatal("Cannot close input file!");
}
