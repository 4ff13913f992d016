// The image commands IMAGE and WEDGE.
#pragma once

struct InpLine;

// IMAGE HISTOGRAM|COMPARE|INTSCAN|SECTOR names...: the jobs on the named images ("all"
// names every image for all but COMPARE). Returns 0; every failure ends the run.
int ImageCommand(const InpLine& line);
// WEDGE AUTO image D1 D2 ..., WEDGE MANUAL image tag1 [tag2], WEDGE READ tag1 [tag2].
// 0; 1 when the field of MANUAL or READ could not be read, before any processing.
int WedgeCommand(const InpLine& line);
