// The print-job table: one entry point per report family, chosen by a report code.
#pragma once
#include <cstdio>

#include "numerics/vector.h"

struct InpLine;
struct Molecule;

// Report codes of PRINT and PLOT (the PRINT words that select them in comments).
enum PrintCode : int {
    PrintXyz = 1,            // XYZ
    PrintParams = 4,         // PARAMS, ZMPARAMS
    PrintGf = 5,             // GF
    PrintInfoCode = 7,       // INFO
    PrintVornZm = 8,         // VORNZM, ZMATRIX
    PrintCurves = 9,         // the curve table: INT, SMS, ... with column bits
    PrintPotential = 10,     // POTENTIAL
    PlotSms = 11,            // PLOT SMS
    PlotPotential = 12,      // PLOT POTENTIAL
    PrintRSortU = 14,        // RSORTU
    PrintImgInfo = 15,       // IMGINFO
    PrintCompInfo = 16,      // COMPINFO
    PrintFullIatCode = 17,   // FULLIAT
    PrintStdParamsCode = 18, // STDPARAMS
    PrintTermsCode = 19,     // TERMS
    PrintAllGeomCode = 20,   // ALLGEOM
    PrintSectorCode = 21,    // SECTOR
    PrintSymmetryCode = 24,  // SYMMETRY
    PrintXyzErr = 25,        // XYZERR
    PrintRotConstCode = 27,  // ROTCONST, ROTCONSTS
    PrintRegSecCode = 28,    // REGSEC
    PrintGraphTerms = 30,    // GRAPHTERMS
    PrintPentoloCode = 35,   // PENTOLO
    PrintZmMcTmpl = 38,      // ZMATMCTMPL
    PrintAmplMcTmpl = 39,    // AMPLMCTMPL
    PrintCorrMcTmpl = 40,    // CORRMCTMPL
    PrintMol = 41,           // MOL
    PrintXMol = 42,          // XMOL
    PrintDsmsPoincare = 43,  // DSMSPOINCARE
    PrintRestrGeomCode = 47, // RESTRGEOM
    PrintCzmTmpl = 48,       // CZMTMPL
    PrintRFactor = 50,       // RFACTOR
    PrintAtPsFac = 51,       // ATPSFAC
};

// The stream reports write to: the log, or standard output while no log is open.
std::FILE* ReportFile();

// Writes the report of the code into the log; codes without a report write nothing.
// columns: curve-table columns (code 9 only); line: the PRINT command or null.
void PrintJob(int code, Molecule* mol, unsigned columns, const InpLine* line);
// PrintJob for every pseudoconformer of mol, children before their parent, then
// for mol; with a null mol for every molecule of the run. Isotopologues are skipped.
void PrintJobTree(int code, Molecule* mol, unsigned columns, const InpLine* line);
// The text graphs of PLOT: 11 the sM(s) curves, 12 a molecule's potential.
void PlotJob(int code, Molecule* mol);
// PlotJob over a molecule's tree as PrintJobTree does, or over every molecule.
void PlotJobTree(int code, Molecule* mol);
// Rows r1..r2, columns c1..c2 of m, each element as " % 3.8f", a row ended by
// " \n"; flushes the log.
void PrintMatrixRows(const RealMat& m, long r1, long r2, long c1, long c2);
// The DEBUG command: one greeting line in the log.
void DebugGreeting();
