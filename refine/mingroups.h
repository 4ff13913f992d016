// Collection of the refined groups: every quantity with the same group number
// moves together, the first one met defines the group and the others follow it
// at a fixed distance.
#pragma once

struct InpLine;
struct LsqState;

// Collects the groups into the state (its earlier groups are dropped). Mode 0
// takes every group; mode 1 only the numbers among the command's integers (and not
// excluded with '!'); mode 2 every number the command does not exclude. Scale groups
// come from the command's curve references and only with the functional GEDSMS;
// command may be null otherwise. 0 collected; 1 a group number used by quantities
// of different kinds (logged).
int MinCollectPrms(LsqState* state, int mode, const InpLine* command);

// A group named on the command that nothing carries would be left out of the
// refinement without a word (a mistyped number refines one group less): after the
// collection, each such number of the command's integers gets the line "Warning!
// Group <n> is carried by no parameter: it is not refined." in the log and on
// standard output. Numbers excluded with '!' are left out on purpose and not named.
void MinWarnUncarriedGroups(const LsqState& state, const InpLine& command);
