// The PRINT, PLOT and DEBUG commands: report words into report codes.
#pragma once

struct InpLine;

// Columns of the curve table, one bit per PRINT data-type word.
enum CurveColumn : unsigned {
    ColInt = 0x1, ColBgl = 0x2, ColSms = 0x4, ColTsms = 0x8, ColDsms = 0x10, ColRint = 0x20,
    ColSec = 0x40, ColIat = 0x80, ColInts = 0x100, ColSmss = 0x200, ColRbgl = 0x400,
    ColIr = 0x800, ColTint = 0x1000, ColLint = 0x2000, ColLbgl = 0x4000, ColDint = 0x8000,
};

// The column bits of all words of the line; a word that is no data type ends the run.
unsigned PrintTypeFlags(const InpLine& line);

// Handlers of the command table; their results are not looked at.
int PrintCommand(const InpLine& line);
int PlotCommand(const InpLine& line);
int DebugCommand(const InpLine& line);
