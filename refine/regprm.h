// The regularisation set: target values of refined groups with their standard
// deviations, read by the REGPRM command and pulled towards by the REGPRM
// functional of every later refinement.
#pragma once
#include <cstdint>
#include <vector>

struct InpLine;

struct RegPrmSet {
    std::int32_t count = 0;
    std::vector<std::int32_t> group;  // group number of each entry
    std::vector<double> value;        // target, in the user's units (degrees for angles)
    std::vector<double> sigma;        // its standard deviation, same units, > 0
    std::int32_t defined = 0;         // 1 once a REGPRM command has filled the set
};

// The one set of the run; empty until a REGPRM command reads it.
extern RegPrmSet RegPrms;

// Smallest standard deviation and largest magnitude of a value or standard
// deviation that the reader takes: the weight 1/sigma^2 and its products with
// squared deviations stay far from overflow.
inline constexpr double RegPrmSigmaMin = 1e-100;
inline constexpr double RegPrmValueMax = 1e10;

// n zero-filled entries; count = n.
void RegPrmAlloc(int n, RegPrmSet& set);
// Releases the entries; safe to call twice. The record's count and flag stay for
// the caller to clear.
void RegPrmFree(RegPrmSet& set);

// Reads the set from the field between the tags of path (both tags given) or from
// the whole file path, replacing the earlier set whatever follows. 0 at least one
// entry; 1 the field cannot be opened, holds no entry or a line that is not three
// numbers. A line longer than 500 characters and a standard deviation that is not
// positive end the run.
int ReadRegPrm(const char* path, const char* tag1, const char* tag2);
// REGPRM INPVORN tag1 tag2.
int RegPrmCommand(const InpLine& line);
