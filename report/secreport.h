// Reports of the sector function of the experiment and of the regularisation sector
// function (the analytic model and the table of the reduced points), and of the
// detector response function.
#pragma once

struct SectorFunction;

// PRINT SECTOR (reg 0) and PRINT REGSEC (reg 1) of the record. A model other than
// rpn, sinpn and const ends the run.
void PrintSector(const SectorFunction& sec, int reg);
// PRINT RESPFUNC: the response table or the coefficients of its series, or a line
// saying that there is none.
void PrintRespFunc();
