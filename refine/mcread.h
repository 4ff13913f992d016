// Monte-Carlo data sets: the rows of earlier Monte-Carlo runs read back from a log
// section by MCREAD, for a later run to merge into its statistics.
#pragma once
#include <string>
#include <vector>

struct InpLine;

// Lines of a Monte-Carlo section are read into a buffer of this size; a line that
// fills it is refused.
inline constexpr std::size_t McLineBuf = 10000;
// Most value columns a data set may announce: a row of McLineBuf characters holds
// at most half as many numbers.
inline constexpr int McColumnsMax = static_cast<int>(McLineBuf / 2);

struct McDataSet {
    int rows = 0;
    int columns = 0;
    std::vector<std::vector<double>> values;  // per column, rows long
    int hasHeader = 0;
    std::string header;                       // the header line as read, leading blank included
    int dataSeed = 0;
    int paramsSeed = 0;
    int valid = 0;
};

extern std::vector<McDataSet> McDataSets;

// Reads one section into a new data set: from the field between tag1 and tag2 of
// path, or the whole file path when a tag is null. 0 read; 1 the field or file
// cannot be opened. Bad lines end the run.
int McRead(const char* path, const char* tag1, const char* tag2);
// MCREAD VORNMC file, or MCREAD VORNMC tag1 tag2.
int McReadCommand(const InpLine& line);
// 1 when the data set's header, without its first character, is the header line
// of the current run (line ends aside).
int McHeaderMatches(const McDataSet& d, const std::string& header);
// Releases every data set; safe to call twice.
void McDataSetsFree();
