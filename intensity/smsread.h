// The reader of an experimental sM(s) field into one curve of the registry.
#pragma once

// Reads lines of s and sM(s) from the field between the lines that begin with
// openTag and closeTag in the file path into curve cat-curve (both from 0),
// creating the curve and its category when missing. Errors in the field end
// the run. 0; 1 the field cannot be opened.
int SmsRead(const char* path, int cat, int curve, const char* openTag, const char* closeTag);
