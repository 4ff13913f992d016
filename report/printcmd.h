// The PRINT, PLOT and DEBUG commands: report words into report codes.
#pragma once
#include "report/printcodes.h"

struct InpLine;

// The column bits of all words of the line; a word that is no data type ends the run.
unsigned PrintTypeFlags(const InpLine& line);

// Handlers of the command table; their results are not looked at.
int PrintCommand(const InpLine& line);
int PlotCommand(const InpLine& line);
int DebugCommand(const InpLine& line);
