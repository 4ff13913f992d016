// The global settings: one process-wide set of values named by the keywords of
// the BASE field, with their defaults. Every subsystem reads them directly.
#pragma once
#include <string>

// Largest PrintEsdFactor: the printed errors are this many standard deviations, also
// in degrees and as percentages of the values (at least eps). A million, where three
// is the usual, keeps them finite for every deviation below 1e280.
inline constexpr double PrintEsdFactorMax = 1e6;

struct GlobalSettings {
    // Texts of the BASE field.
    std::string jobname;
    std::string molecules;   // consumed by the BASE set-up
    std::string imgfiles;    // consumed by the BASE set-up

    // Step damping: kind 0 the value, 1 sigma, 2 linear.
    int dampKind = 1;
    double dampValue = 1.0;
    // Atom pair of the g-function that divides sM(s) in radial distributions.
    int RdfDivGfAtoms[2] = {-1, -1};
    int TemperatureGiven = 0;
    // Calibration-standard refinement: 1 sector, 2 background, 4 wavelength,
    // 8 scale, 16 detector response.
    int StdVarFlags = 15;
    int StdPrintFlags = 0;   // 1 print correlations

    int debug = 0;
    int Wplot = 79;
    int Hplot = 25;
    double PrintEsdFactor = 1.0;
    int PrintMainInertXYZ = 1;
    int MainInertOrient = 6;
    int PrintSymUniqAtoms = 0;
    int PrintEsdZMatrix = 0;
    int F3cBlockCols = 5;
    int CzmTmplStartGroup = 1;
    double MCAmplTmplExr = 30.0;
    double MCCorrTmplExr = 30.0;
    double Temperature = 298.15;
    double Pressure = 0.986923267;
    int PotEUnits = 2;
    int RotConstUnits = 1;
    double GeomBondTol = 0.15;
    double SymTol = 2.0;
    double GFsmin = 0.0;
    double GFsmax = 60.0;
    double GFstep = 0.1;
    double MinDs = 1e-7;
    int EDElScatFacMethod = 2;
    int EDInelScatFacMethod = 2;
    int ImolAnhTermModel = 1;
    int GvibSymmInput = 1;
    int TrjWeightedStats = 0;
    double TrjScaleTotalQ = 1.0;
    double TrjShiftTotalQ = 0.0;
    int IModel = 1;
    int BglApproxType = 1;
    int BglPolPow = 3;
    int BglNinflThr = 3;
    double BglRefScaleTol = 0.001;
    int BglRefScaleMaxIter = 0;
    int BglPrintRaw = 0;
    int BglSmoothReduced = 0;
    int BglPrintPSD = 0;
    double BglPSDNoiseThr = -20.0;
    double BglPSDNoiseThrFac = 0.01;
    double BglPSDStrRmin = -1.0;
    double BglPSDStrRmax = -1.0;
    double BglPSDStrRminShift = -0.2;
    double BglPSDStrRmaxShift = 1.0;
    int SmoothSplineEdge = 0;
    int RdfType = 1;
    int RdfIntegMethod = 1;
    double RdfDamp = -1.0;
    double RdfRdr = 0.01;
    double RdfRto = -1.0;
    int RdfMultR = 1;
    int RdfDivGf = 1;
    double RdfPruneRlen = 0.02;
    double RdfTermDif = 1e-5;
    int RdfTermDivAmpl = 1;
    int RdfNconcat = 11;
    int RdfAdaptiveR = 0;
    int RdfCalcStdevs = 0;
    int RdfMCEsdIter = 0;
    int RdfPrintEsdIterval = 60;
    int RespFuncPolPower = 10;
    int StdDefType = 0;
    int StdLsqMaxIter = 100;
    int StdScanIter = 0;
    double StdScanLamMin = 0.039;
    double StdScanLamMax = 0.12;
    int StdRefLamMaxIter = 50;
    double StdRefLamTol = 0.0001;
    int StdInitRefBgl = 1;
    double StdInitSecStep = 1.0;
    double StdInitSecMin = -1.0;
    double StdInitSecMax = -1.0;
    int StdBglRefScaleMaxIter = 30;
    int StdCorrNegRefBgl = 0;
    double StdRegBglValue = 0.0;
    double StdRegBglAlpha = 0.0;
    double StdRegDBglAlpha = 0.0;
    double StdRegSecAlpha = 0.0;
    long MaxIter = 20;
    long MinRobMaxIter = 10;
    int MinMethod = 1;
    double MaxDerTol = 1e-5;
    double MinDerTol = 1e-10;
    double RotCDerStep = 1e-6;
    double RestrGDerStep = 1e-6;
    double RijDerStep = 1e-6;
    double SVDTol = 0.0;            // start-up: 1000 * |eps|
    int SVDMaxIter = 30;
    double LsqAddTol = 1e-6;
    double LsqGrdTol = 0.0;         // start-up: eps^0.33
    double LsqFunTol = 1e-10;
    int LsqLamMaxInc = 5;
    double LsqLamDecFac = 0.1;
    double LsqLamIncFac = 10.0;
    int MinOrthoParams = 0;
    int MinAbsWeighting = 0;
    int MinPrintEllipsoid = 0;
    int MinPrintSensibility = 0;
    int MinSigmaExcludeFunc = 12;
    int CalcFuncProportion = 0;
    int DepSigmaCovar = 1;
    int GedVarAmplScale = 0;
    double RegAlpha = 1.0;
    double RotConstAlpha = 1.0;
    double RestrGeomAlpha = 1.0;
    int MCMaxIter = 100000;
    int MCRandData = 0;
    int MCRandParams = 0;
    int MCRandDataSeed = 0;
    int MCRandParamsSeed = 0;
    int MCSimulateData = 0;
    double MCsMsSpread = 0.0;
    int MCPrintParams = 0;
    int MCCalcRotConsts = 0;
    int MCPrintInterResults = 1000;
    int MCUseExtData = 1;
    int MCSetStdDev = 1;
    int MCApplyBias = 1;
    int MCWeightedStats = 0;
    int MCHistBins = 1000;
    double MCMeanConvAbsThr = 0.0001;
    double MCMeanConvRelThr = 0.001;
    double MCStdevConvAbsThr = 0.0001;
    double MCStdevConvRelThr = 0.001;
    double MCMeanRotConvAbsThr = 0.001;
    double MCMeanRotConvRelThr = 0.01;
    double MCStdevRotConvAbsThr = 0.001;
    double MCStdevRotConvRelThr = 0.01;
    int RegAlphaMCgroup = 0;
    double RegAlphaMCmin = 0.0;
    double RegAlphaMCmax = 0.0;
    int RotAlphaMCgroup = 0;
    double RotAlphaMCmin = 0.0;
    double RotAlphaMCmax = 0.0;
    double SearchTime = 3600.0;
    int SearchRngSeed = 0;
    int ShowSearchInfo = 1;
    int PrintSearchResults = 1;
    int IntScanIter = 50;
    double IntScanRobNum = 4.685;
    int MoveWedArea = 1;
    int WriteCurveImg = 1;
    int WriteWeightsImg = 0;
    int WriteAsymBglImg = 0;
    int ImgPrintIntR = 0;
    int ImgPrintIntCorrs = 0;
    int ImgPrintAllCorrs = 0;
    int ImgPrintBlc = 0;
    int ImgPrintDataHistogram = 0;
    int PrintEDIntHash = 0;
    int PrintRefinedPrmHash = 0;
    int PrintRotCHash = 0;
    int PrintMCPrmHash = 0;
    int PrintRestrGHash = 0;
    double HashEpsDInt = 1e-6;
    double HashEpsDsMs = 1e-6;
    double HashEpsRefinedPrm = 1e-6;
    double HashEpsRotC = 1e-6;
    double HashEpsMCMean = 0.001;
    double HashEpsMCStdev = 0.001;
    double HashEpsRestrGWRMSD = 1e-6;
};

extern GlobalSettings Cfg;

// The defaults that depend on the machine constants; run once at start-up.
void SettingsStartup();
