// The commands SECTOR and REGSEC: reading and smoothing the reduced points of the
// sector function of the experiment and of the regularisation sector function.
#pragma once

struct InpLine;

// Handler of both commands (the command word chooses the record); its result is
// tested: READTOTAL and READREDUCED return the reader's result, SMOOTH 0. Words
// that make no job end the run.
int SecCommand(const InpLine& line);
