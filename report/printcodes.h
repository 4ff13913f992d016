// The report codes of PRINT and PLOT and the columns of the curve table, shared by
// the PRINT command, the print-job table and the reports.
#pragma once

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
    PrintF3cBlocksCode = 22, // F3CBLOCKS
    PrintF2cMatrixCode = 23, // F2CMATRIX
    PrintSymmetryCode = 24,  // SYMMETRY
    PrintXyzErr = 25,        // XYZERR
    PrintF2cShrinkCode = 26, // F2CSHRINK
    PrintRotConstCode = 27,  // ROTCONST, ROTCONSTS
    PrintRegSecCode = 28,    // REGSEC
    PrintGraphTerms = 30,    // GRAPHTERMS
    PrintRespFuncCode = 31,  // RESPFUNC
    PrintF2cGamessCode = 32, // F2CGAMESS
    PrintKurmXyz = 33,       // KURMINPXYZ
    PrintKurmInt = 34,       // KURMINPINT
    PrintPentoloCode = 35,   // PENTOLO
    PrintZmMcTmpl = 38,      // ZMATMCTMPL
    PrintAmplMcTmpl = 39,    // AMPLMCTMPL
    PrintCorrMcTmpl = 40,    // CORRMCTMPL
    PrintMol = 41,           // MOL
    PrintXMol = 42,          // XMOL
    PrintDsmsPoincare = 43,  // DSMSPOINCARE
    PrintVmodMcCode = 44,    // VMODMC
    PrintF3nIdxListCode = 46, // F3NIDXLIST
    PrintRestrGeomCode = 47, // RESTRGEOM
    PrintCzmTmpl = 48,       // CZMTMPL
    PrintRFactor = 50,       // RFACTOR
    PrintAtPsFac = 51,       // ATPSFAC
};

// Columns of the curve table, one bit per PRINT data-type word.
enum CurveColumn : unsigned {
    ColInt = 0x1, ColBgl = 0x2, ColSms = 0x4, ColTsms = 0x8, ColDsms = 0x10, ColRint = 0x20,
    ColSec = 0x40, ColIat = 0x80, ColInts = 0x100, ColSmss = 0x200, ColRbgl = 0x400,
    ColIr = 0x800, ColTint = 0x1000, ColLint = 0x2000, ColLbgl = 0x4000, ColDint = 0x8000,
};
