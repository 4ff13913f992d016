// The command table: one row per command word with its handler, its result
// policy and the place of the molecule name that the interpreter looks up.
#pragma once
#include <cstddef>

struct InpLine;

using CommandHandler = int (*)(const InpLine&);

// What the interpreter does with a handler's result.
enum class Result {
    Tested,   // not 0 ends the run with "%s: failed (ret=%d)"
    Own,      // the handler reports its failures itself (by mode, or its own messages)
    Ignored,  // not looked at
};

// Where the command names a molecule; a name that is not found is skipped with a warning.
enum class MolArg {
    None,     // no molecule
    First,    // the first word after the command
    Second,   // the second word (after a mode word)
    PerMode,  // the handler finds it and warns itself
};

struct Command {
    const char* word;
    CommandHandler handler;
    Result result;
    MolArg mol;
};

// The table, in the order in which the words are tried.
const Command* CommandTable();
std::size_t CommandCount();
// The row of a command word (exact, with case), or null.
const Command* FindCommand(const char* word);
