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
