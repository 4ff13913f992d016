// Wedge processing: the areas of the wedge steps in a wedge image, their mean
// blackness, and the D-image values of the calibration.
#pragma once

struct ImgRec;

// Places the areas (side by side along the middle row, around given centres, or as
// given quadrilaterals), grows or shifts them while the pixels they take in are
// statistically alike (unless MoveWedArea is 0), measures them with the outliers
// beyond two standard deviations left out, writes "<base>_proc.tif" with the areas
// outlined and fills WedgeDImg. The image's pixels are released afterwards. Every
// failure ends the run.
void WedgeProcess(ImgRec& image);
