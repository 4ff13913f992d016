// The print-job table.
#include "report/printjob.h"

#include "core/log.h"
#include "intensity/sector.h"
#include "molecule/molecule.h"
#include "report/compinfo.h"
#include "report/curveexport.h"
#include "report/curvetable.h"
#include "report/ffreport.h"
#include "report/geomreport.h"
#include "report/gfreport.h"
#include "report/graphterms.h"
#include "report/imginfo.h"
#include "report/info.h"
#include "report/kurm.h"
#include "report/mctmpl.h"
#include "report/plottext.h"
#include "report/potreport.h"
#include "report/restrgeom.h"
#include "report/rotreport.h"
#include "report/secreport.h"
#include "report/stdreport.h"
#include "report/symreport.h"
#include "report/termreport.h"
#include "report/xyzreport.h"
#include "report/zmreport.h"

// Each code runs at most one report. GF and ATPSFAC share PrintGfTable, which gets the code itself
// to tell them apart. The pairs KURMINPXYZ/KURMINPINT, MOL/XMOL and SECTOR/REGSEC each share one
// function, picked apart by a 0/1 argument. Reports that take no molecule ignore mol, so they
// write the same text on every call.
void PrintJob(int code, Molecule* mol, unsigned columns, const InpLine* line)
{
    switch (code) {
    case PrintXyz: PrintMolXyz(mol); break;
    case PrintParams: PrintMolZmParams(mol); break;
    case PrintGf:
    case PrintAtPsFac: PrintGfTable(code, mol); break;
    case PrintInfoCode: PrintInfo(); break;
    case PrintImgInfo: PrintImageInfo(); break;
    case PrintCompInfo: PrintMachineInfo(); break;
    case PrintKurmXyz: PrintKurmInput(mol, 0); break;
    case PrintKurmInt: PrintKurmInput(mol, 1); break;
    case PrintCurves: CurveTable(columns, line); break;
    case PrintPentoloCode: PrintPentoloCurves(); break;
    case PrintDsmsPoincare: PrintPoincarePoints(line); break;
    case PrintRFactor: PrintRFactors(line); break;
    case PrintVornZm: PrintMolZmatrix(mol); break;
    case PrintFullIatCode: PrintFullIat(mol); break;
    case PrintStdParamsCode: PrintStdParams(); break;
    case PrintAllGeomCode: PrintMolAllGeom(mol); break;
    case PrintSectorCode: PrintSector(GedSector, 0); break;
    case PrintRegSecCode: PrintSector(GedRegSector, 1); break;
    case PrintRespFuncCode: PrintRespFunc(); break;
    case PrintSymmetryCode:
        // PrintSymmetry takes a reference, so a null mol writes nothing for this code instead of
        // passing null on.
        if (mol) PrintSymmetry(*mol);
        break;
    case PrintXyzErr: PrintXyzErrors(mol); break;
    case PrintRotConstCode: PrintRotConst(mol); break;
    case PrintMol: PrintMolXyzBlock(mol, 0); break;
    case PrintXMol: PrintMolXyzBlock(mol, 1); break;
    case PrintCzmTmpl: PrintCzmTemplate(mol); break;
    case PrintZmMcTmpl: PrintZmMcTemplate(mol); break;
    case PrintAmplMcTmpl: PrintAmplMcTemplate(mol); break;
    case PrintCorrMcTmpl: PrintCorrMcTemplate(mol); break;
    case PrintRestrGeomCode: PrintRestrGeom(mol); break;
    case PrintRSortU: PrintTermsSorted(mol); break;
    case PrintTermsCode: PrintTermsList(mol); break;
    case PrintGraphTerms: PrintTermsTable(mol); break;
    case PrintPotential: PrintMolPotential(mol); break;
    case PrintF2cMatrixCode: PrintF2cMatrix(mol); break;
    case PrintF2cShrinkCode: PrintF2cShrink(mol); break;
    case PrintF2cGamessCode: PrintF2cGamess(mol); break;
    case PrintF3cBlocksCode: PrintF3cBlocks(mol); break;
    case PrintF3nIdxListCode: PrintF3nIdxList(mol, line); break;
    case PrintVmodMcCode: PrintVmodMc(mol); break;
    // The PLOT codes 11 and 12 also end here, since their output comes from PlotJob.
    default: break;  // no report for this code
    }
}

// Children are visited before their parent, depth first. Example: A with children B and C, where B
// has the child D, gives the order D, B, C, A.
void PrintJobTree(int code, Molecule* mol, unsigned columns, const InpLine* line)
{
    // The null case only fans out over MolList and passes non-null pointers down. So the loop runs
    // once per call, and no report is run for the null pointer itself.
    if (!mol) {
        for (Molecule& m : MolList) PrintJobTree(code, &m, columns, line);
        return;
    }
    for (Molecule& child : mol->children) PrintJobTree(code, &child, columns, line);
    PrintJob(code, mol, columns, line);
}

void PlotJob(int code, Molecule* mol)
{
    // PlotSms does not use mol, so PlotJobTree draws the sM(s) plot once for every molecule it
    // visits.
    if (code == PlotSms) PlotSmsCurves();
    // The potential plot needs a molecule, so with a null mol code 12 draws nothing.
    if (code == PlotPotential && mol) PlotMolPotential(*mol);
}

// This walks the tree in the same order as PrintJobTree, children first. A null mol stands for
// every entry of MolList.
void PlotJobTree(int code, Molecule* mol)
{
    if (!mol) {
        for (Molecule& m : MolList) PlotJobTree(code, &m);
        return;
    }
    for (Molecule& child : mol->children) PlotJobTree(code, &child);
    PlotJob(code, mol);
}

void DebugGreeting()
{
    LogPrint("DEBUG> Hello from VORN, debugging is on.\n");
}
