// Background jobs from start to end: the model curves, the refinement of the scale
// factor (mbgl) or t-factor (a1bgl, a2bgl) together with the background, the final
// background line; and the reader of an experimental background.
#pragma once

struct BglJob;

// Runs the job on its curve: checks data and model, prepares the model curves,
// refines the scale or t-factor when job.maxIter != 0, then computes the final
// background and stores ninfl and bglQres in the curve. 0 success, else the
// non-zero result of the failing background computation. Missing data, a model
// that is not ready and the faults of the background computation end the run.
int BglCalc(BglJob& job);

// The objective of the t-factor search (ctx is the BglJob): the curve's Tfac set to
// t, the background computed, then sum ((smsExp - smsMod) / sigSM)^2.
double BglTFactorChi2(void* ctx, double t);

// Reads a measured background into the background of curve cat-curve (from 0): one
// line per point, "s B" (s within MinDs of the curve's) or "B"; '#' lines are
// skipped. The lines between tag1 and tag2 of the file path, or the whole file path
// when a tag is null. 0 success; 1 the field or file cannot be opened. A line too
// long, a bad line, an s off the curve's, and more or fewer lines than the curve has
// points end the run.
int BglReadExp(const char* path, int cat, int curve, const char* tag1, const char* tag2);
