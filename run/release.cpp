// The release of every process-wide table. Each owner frees its own; this routine
// only fixes the order. The normal end, the fatal exit and the signal handler all
// come through here, so every step copes with half-built entries.
#include "run/release.h"

#include "core/settings.h"
#include "image/imgrec.h"
#include "image/wedge.h"
#include "intensity/curves.h"
#include "intensity/respfunc.h"
#include "intensity/scattab.h"
#include "intensity/sector.h"
#include "intensity/standards.h"
#include "molecule/molecule.h"
#include "refine/lsqstate.h"
#include "refine/mcread.h"
#include "refine/prmstats.h"
#include "refine/regprm.h"
#include "refine/search.h"

void FreeAll()
{
    // The last refinement first: its parameter groups point into molecules and curves;
    // then the points of the last SEARCH, which belong to it.
    LsqFreeLast();
    SearchFree();
    // The parameter statistics of UPDPRMSTATS next: they index the refinement's groups.
    PrmStatsFree();
    // The molecules, then the calibration standards, which are molecules of their own.
    MolFreeAll();
    FreeStd();
    // The image records: work matrices, pixels and strip tables, then the array.
    ImgFreeAll();
    // The curves that image conversion may have filled: every curve's points, then
    // each category's curves, then the table.
    IntFreeAll();
    // The BASE texts: nothing below reads them.
    Cfg.jobname.clear();
    Cfg.molecules.clear();
    Cfg.imgfiles.clear();
    Cfg.jobname.shrink_to_fit();
    Cfg.molecules.shrink_to_fit();
    Cfg.imgfiles.shrink_to_fit();
    // The sector records keep their model; only their points go.
    SecFree(GedSector);
    SecFree(GedRegSector);
    // Detector response, wedge and scattering tables, then the regularisation set and
    // the Monte-Carlo data sets, which nothing else refers to.
    RespFree();
    WedgeFree();
    ScatTabFree();
    RegPrmFree(RegPrms);
    RegPrms.count = 0;
    RegPrms.defined = 0;
    McDataSetsFree();
}
