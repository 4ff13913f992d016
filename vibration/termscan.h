// Items of a term-field line read the way the conversions of a scanf format read
// them: white space is skipped, a number is the longest prefix that forms one, a
// word runs to the next white space. A reader moves p past the item only when it
// takes it. A number whose value does not fit its type (1e999, 99999999999 for an
// int) is refused as out of range: it counts as an invalid value, never as a
// clipped one.
#pragma once
#include <string>

enum ScanResult : int {
    ScanOk = 0,
    ScanNone = 1,   // no item of the kind starts here
    ScanRange = 2,  // a number, but out of the range of its type (or not finite)
};

// "%d", decimal.
ScanResult ScanInt(const char*& p, int& v);
// "%ld", decimal.
ScanResult ScanLong(const char*& p, long& v);
// "%lf"; only finite values are taken.
ScanResult ScanReal(const char*& p, double& v);
// "%s" without a width: the whole word, however long; the caller checks its length.
ScanResult ScanWord(const char*& p, std::string& w);
