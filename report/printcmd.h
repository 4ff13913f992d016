// The PRINT, PLOT and DEBUG commands: report words into report codes.
#pragma once
#include <string>
#include <vector>

#include "report/printcodes.h"

struct InpLine;

// The column bits of all words of the line; a word that is no data type ends the run.
unsigned PrintTypeFlags(const InpLine& line);

// Handlers of the command table; their results are not looked at.
int PrintCommand(const InpLine& line);
int PlotCommand(const InpLine& line);
int DebugCommand(const InpLine& line);

// Every word that PRINT or PLOT takes after the command word, from the tables the
// commands look them up in.
std::vector<std::string> PrintWords();
std::vector<std::string> PlotWords();
