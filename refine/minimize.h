// The refinement commands: a structure problem built from the command line, kept as
// the last refinement, minimised and reported.
#pragma once

struct InpLine;

// Command types of Minimize.
enum MinCommandType : int {
    MinTypeMinimize = 0,
    MinTypeRobust = 1,
    MinTypeMonteCarlo = 2,
    MinTypeOptAlpha = 3,
};

// Builds, runs and reports one refinement; every set-up failure ends the run.
// Returns 0.
int Minimize(const InpLine& line, int type);
// Handler of MINIMIZE functional sets [groups]: no word ends the run with
// "%s: functional type not defined."; the curves must exist.
int MinimizeCommand(const InpLine& line);
