// The image information field: the per-image settings of the image jobs, between the
// tag lines <name> and </name> of the input file.
#pragma once
#include <string>
#include <vector>

struct ImgRec;

// Reads the field of the record. 0 after the closing tag; 1 when the field is not
// found, which leaves the defaults. A line too long to read whole, an unknown
// keyword, IntStepType without a valid word and a keyword value that is not as its
// keyword needs end the run.
int ImgReadField(ImgRec& img);
// The keywords of the field, from the table the reader looks them up in.
std::vector<std::string> ImgFieldKeywords();
