// Monte-Carlo groups: every quantity with a Monte-Carlo group number is sampled
// together with the others of its number; the first one met defines the group and
// the others follow it at a fixed distance.
#pragma once

struct InpLine;
struct LsqState;

// Builds the Monte-Carlo groups of the state from the model, the settings and the
// curves of the command (null: no curve groups). 0 built (a warning is logged when
// there is none); 1 a group number used by quantities of different kinds (logged).
int McCollectPrms(LsqState* st, const InpLine* command);
// The Delta of every link of every refined group recomputed from the current values
// of its member and of the group's own quantity.
void McRefreshLinks(LsqState* st);
