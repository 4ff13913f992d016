// The image information field: the per-image settings of the image jobs, between the
// tag lines <name> and </name> of the input file.
#pragma once
#include <string>
#include <vector>

struct ImgRec;

// Reads the field of the record. 0 after the closing tag; 1 when the field is not
// found or a line is too long, which ends the reading with the values read so far
// kept. An unknown keyword, IntStepType without a valid word and a keyword value out
// of its range end the run.
int ImgReadField(ImgRec& img);
// The keywords of the field, from the table the reader looks them up in.
std::vector<std::string> ImgFieldKeywords();
