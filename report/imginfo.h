// The IMGINFO report: the image files of the run and the TIFF values and settings of
// every image record.
#pragma once

// Writes the report into the log (PRINT IMGINFO, report code 15). With debug above 1
// it adds the strip table, above 2 every pixel value (reading the pixels when needed).
void PrintImageInfo();
