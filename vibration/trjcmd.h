// The TRJXYZ command: statistics and GED terms from multi-frame XYZ trajectories.
#pragma once

struct InpLine;

// TRJXYZ DIST|ANGLE|TORSION|OOP file atoms [Dataout=path], ALLGEOM file, EDTERMS
// file [keys]: the result of the job; syntax errors end the run.
int TrjCommand(const InpLine& line);
