// Preparation of the molecules for a structure refinement, between the collection
// of the groups and the set-up of the data.
#pragma once

struct InpLine;
struct LsqState;

// 0 prepared; 1 the GED model is not ready or r_a and z-matrix groups of one
// molecule are refined together (a "Min>" line was logged).
int MinInitModel(LsqState* st);
