// IMAGE SECTOR: the rotating sector's transmission measured on a picture of the
// sector, stored as the reduced points of the experiment's sector function.
#pragma once

struct ImgRec;

// Rebuilds the reduced points of GedSector from the mask image: for each radius of
// the grid IntRfr, IntRfr + IntStep, ... IntRto the share of zero-valued pixels on
// the ring around the centre, divided by the sector model. Fills centreXmm,
// centreYmm, IntRfr and IntRto when unset; they stay in the record. An image without
// a pixel size, a radius range that gives fewer than two points, a model value of 0
// and a centre or ring beyond the pixel range end the run.
void SecFromImage(ImgRec& img);

// Counting record of SecMaskPixel.
struct SecMaskCount {
    const ImgRec* img = nullptr;
    double full = 0.0;   // pixels of the full-scale value
    double zero = 0.0;   // pixels of value 0: the opening
    unsigned W = 255;    // full-scale value
};

// Counts the pixel (column x, row y) into the SecMaskCount ctx; a position outside
// the image is ignored, another value than 0 or W logs a warning. Always 0.
long SecMaskPixel(int x, int y, void* ctx);

// Whether a ring of semi-axes rx, ry may have a pixel within reachX columns and
// reachY rows of its centre; a ring that cannot is not walked.
bool SecRingMeetsImage(int rx, int ry, long reachX, long reachY);
