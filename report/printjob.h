// The print-job table: one entry point per report family, chosen by a report code.
#pragma once
#include "report/printcodes.h"

struct InpLine;
struct Molecule;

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
// The DEBUG command: one greeting line in the log.
void DebugGreeting();
