// IMAGE COMPARE: the per-pixel average and standard deviation of two or more images of
// one size and depth, written as two new images.
#pragma once

struct ImgRec;

// The comparison of list[0..n-1], n >= 2. Images of another size, depth or photometric
// value than the first end the run. The compared images stay loaded.
void ImgCompare(ImgRec* const* list, int n);
