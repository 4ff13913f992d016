// The BASE field: global settings, the molecules of the run and its image files.
#pragma once

struct InpLine;

// The BASE command: BASE READ|BASE tag1 [tag2]. Result as ReadBaseField.
int BaseCommand(const InpLine& line);
// Reads the field (two tags: a field of the input file; one word: a whole file),
// applies every keyword line, then creates the molecules and image records.
// 0; 1 the field cannot be read or holds a too-long line; else BaseSetup's result.
int ReadBaseField(const char* openTag, const char* closeTag);
// Turns the molecule and image-file lists of the field into records and consumes
// both lists. 0, or the first non-zero result of a molecule's field.
int BaseSetup();
