// The image records of a BASE field: one record per file of its list of image files.
#pragma once
#include <string>
#include <vector>

// Counts the directories of every file (a file with none ends the run), replaces the
// records by one per file, reads each file's directory and information field in list
// order and drops the records that cannot be used. An empty list leaves no records.
void ImgSetup(const std::vector<std::string>& files);
