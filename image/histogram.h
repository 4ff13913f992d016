// IMAGE HISTOGRAM: the count of every grey level of an image in the log and, when the
// image's field gives MinT or MaxT, the image with that range stretched over the scale.
#pragma once

struct ImgRec;

// The histogram job on one image; its pixels are released afterwards. A MinT or MaxT
// outside the scale, or MinT >= MaxT, ends the run.
void ImgHistogram(ImgRec& img);
// The stretched level of f for the levels minT..maxT of a scale of L levels: 0
// outside the range, else (f - minT) L / (maxT - minT) rounded with halves down, at
// most L - 1.
unsigned ImgStretchLevel(unsigned f, long minT, long maxT, long L);
