// The keyword table of the BASE field.
#include "run/basekeys.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "core/fatal.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/threads.h"
#include "intensity/sector.h"
#include "molecule/bondgraph.h"
#include "molecule/periodic.h"
#include "molecule/symsearch.h"
#include "numerics/machar.h"
#include "refine/lsqengine.h"
#include "refine/mcmin.h"
#include "vibration/dynweights.h"

namespace {
// Short names for the ranges most rows use; the other rows spell KeyRange out.
constexpr KeyRange Any = KeyRange::Any;
constexpr KeyRange NonNeg = KeyRange::NonNeg;
constexpr KeyRange Pos = KeyRange::Pos;

// These functions build table rows. Every default is kept as a double whatever the kind, and it
// applies as it stands unless when names another rule in BaseKeyDefault.
constexpr BaseKey IntKey(const char* name, int* p, KeyRange r, int def,
                         KeyDefault when = KeyDefault::Fixed)
{
    return {.name = name, .kind = KeyKind::Int, .range = r, .ip = p, .def = double(def),
            .when = when};
}
constexpr BaseKey LongKey(const char* name, long* p, KeyRange r, long def,
                          KeyDefault when = KeyDefault::Fixed)
{
    return {.name = name, .kind = KeyKind::Long, .range = r, .lp = p, .def = double(def),
            .when = when};
}
constexpr BaseKey RealKey(const char* name, double* p, KeyRange r, double def,
                          KeyDefault when = KeyDefault::Fixed)
{
    return {.name = name, .kind = KeyKind::Real, .range = r, .dp = p, .def = def, .when = when};
}
// words must end with an empty entry, whose null word stops TakeWord's search.
constexpr BaseKey WordKey(const char* name, int* p, const KeyWordCode* words, int def,
                          KeyDefault when = KeyDefault::Fixed)
{
    return {.name = name, .kind = KeyKind::Word, .ip = p, .words = words, .def = double(def),
            .when = when};
}
// bit is a mask, not a position: StdVarBgl passes 2. A set of 1 means the bit is on by default.
// NonNeg refuses negative values, and any other non-zero value sets the bit.
constexpr BaseKey BitKey(const char* name, int* flags, int bit, int set)
{
    return {.name = name, .kind = KeyKind::Bit, .range = NonNeg, .ip = flags, .bit = bit,
            .def = double(set)};
}
// A names row has no default: each line appends its words to the string.
constexpr BaseKey NamesKey(const char* name, std::string* p)
{
    return {.name = name, .kind = KeyKind::Names, .sp = p, .when = KeyDefault::None};
}
// A text row keeps the first word of its latest line.
constexpr BaseKey TextKey(const char* name, std::string* p)
{
    return {.name = name, .kind = KeyKind::Text, .sp = p, .when = KeyDefault::None};
}
// Lets FindBaseKey also reach the row as "Fur" followed by the part of the name after its "Rdf"
// prefix; for example, FurDamp reaches RdfDamp.
constexpr BaseKey Fur(BaseKey k)
{
    k.furTwin = true;
    return k;
}
// given is set to 1 whenever a line of this keyword is applied, so other code can tell a stated
// value from the default.
constexpr BaseKey Given(BaseKey k, int* given)
{
    k.given = given;
    return k;
}
// A real setting whose larger values would overflow what is computed from it.
constexpr BaseKey AtMost(BaseKey k, double max)
{
    k.max = max;
    return k;
}

// Each word table maps the spellings of a keyword to the code stored in its setting and ends with
// {}; words are compared exactly, case included.
constexpr KeyWordCode DampWords[] = {{"sigma", 1}, {"linear", 2}, {}};
// Codes 1 to 6 follow the six axis orders; the default 6 is zyx.
constexpr KeyWordCode MainInertOrientWords[] = {
    {"xyz", 1}, {"xzy", 2}, {"yxz", 3}, {"yzx", 4}, {"zxy", 5}, {"zyx", 6}, {}};
// The PotEUnits default 2 is kJ.
constexpr KeyWordCode PotEUnitsWords[] = {{"kcal", 0}, {"au", 1}, {"kJ", 2}, {}};
// Both spellings of MHz give code 1, because the comparison is case-sensitive.
constexpr KeyWordCode RotConstUnitsWords[] = {{"MHz", 1}, {"Mhz", 1}, {"cm", 2}, {}};
constexpr KeyWordCode EDElScatFacMethodWords[] = {
    {"PwTab1", 1}, {"PwTab2", 2}, {"Born1Pot1", 3}, {"Born1Pot1C1", 4}, {"Born1Tab1", 5},
    {"Born1Tab1C1", 6}, {}};
constexpr KeyWordCode EDInelScatFacMethodWords[] = {
    {"None", 0}, {"MorseTab1", 1}, {"MorseTab2", 2}, {}};
// These are the codes AnhModelName in the term reports prints as Asym and Morse.
constexpr KeyWordCode ImolAnhTermModelWords[] = {{"Asym", 1}, {"Morse", 2}, {}};
// The codes are 1, 2 and 4, not consecutive; the IModel default 1 is mbgl.
constexpr KeyWordCode IModelWords[] = {{"mbgl", 1}, {"a1bgl", 2}, {"a2bgl", 4}, {}};
constexpr KeyWordCode BglApproxTypeWords[] = {
    {"Spline", 1}, {"Polynom", 2}, {"ChebPolynom", 3}, {}};
// The RdfType default 1 is classic.
constexpr KeyWordCode RdfTypeWords[] = {{"modern", 0}, {"classic", 1}, {"old", 2}, {}};
constexpr KeyWordCode RdfIntegMethodWords[] = {{"trapezoidal", 1}, {"romberg", 2}, {}};
constexpr KeyWordCode SecModelTypeWords[] = {{"rpn", 1}, {"sinpn", 2}, {"const", 3}, {}};
// The StdDefType default 0 is CCl4.
constexpr KeyWordCode StdDefTypeWords[] = {{"CCl4", 0}, {"C6H6", 1}, {"CS2", 2}, {"CO2", 3}, {}};
// The MinMethod default 1 is lsqgoldsec.
constexpr KeyWordCode MinMethodWords[] = {{"lsqgoldsec", 1}, {"lsq", 2}, {"goldsec", 3}, {}};

// FindBaseKey searches the rows in this order and takes the first exact name. Several defaults
// matter elsewhere: MinSigmaExcludeFunc 12 sets bits 2 and 3, which the term list reads as REGPRM
// and RESTRGEOM. Through BaseKeyDefault, SVDTol's default becomes 1000 times |MathInfo.eps| and
// LsqGrdTol's becomes MathInfo.eps to the power 0.33. CpuNum's default comes from the command line
// or the CPU count.
constexpr BaseKey Table[] = {
    // Run, output and reports.
    TextKey("jobname", &Cfg.jobname),
    NamesKey("molecules", &Cfg.molecules),
    NamesKey("imgfiles", &Cfg.imgfiles),
    IntKey("debug", &Cfg.debug, NonNeg, 0),
    {.name = "CpuNum", .kind = KeyKind::Threads, .range = KeyRange::Pos, .ip = &CpuNum,
     .when = KeyDefault::Threads},
    IntKey("Wplot", &Cfg.Wplot, Pos, 79),
    IntKey("Hplot", &Cfg.Hplot, Pos, 25),
    AtMost(RealKey("PrintEsdFactor", &Cfg.PrintEsdFactor, NonNeg, 1.0), PrintEsdFactorMax),
    IntKey("PrintMainInertXYZ", &Cfg.PrintMainInertXYZ, NonNeg, 1),
    WordKey("MainInertOrient", &Cfg.MainInertOrient, MainInertOrientWords, 6),
    IntKey("PrintSymUniqAtoms", &Cfg.PrintSymUniqAtoms, NonNeg, 0),
    IntKey("PrintEsdZMatrix", &Cfg.PrintEsdZMatrix, NonNeg, 0),
    IntKey("F3cBlockCols", &Cfg.F3cBlockCols, Pos, 5),
    IntKey("CzmTmplStartGroup", &Cfg.CzmTmplStartGroup, NonNeg, 1),
    RealKey("MCAmplTmplExr", &Cfg.MCAmplTmplExr, NonNeg, 30.0),
    RealKey("MCCorrTmplExr", &Cfg.MCCorrTmplExr, NonNeg, 30.0),

    // Conditions, units and geometry.
    Given(AtMost(RealKey("Temperature", &Cfg.Temperature, NonNeg, 298.15), TemperatureMax),
          &Cfg.TemperatureGiven),
    RealKey("Pressure", &Cfg.Pressure, NonNeg, 0.986923267),
    WordKey("PotEUnits", &Cfg.PotEUnits, PotEUnitsWords, 2),
    WordKey("RotConstUnits", &Cfg.RotConstUnits, RotConstUnitsWords, 1),
    AtMost(RealKey("GeomBondTol", &Cfg.GeomBondTol, NonNeg, 0.15), GeomBondTolMax),
    AtMost(RealKey("SymTol", &Cfg.SymTol, NonNeg, 2.0), SymTolMax),

    // Scattering, grids, GED terms and trajectories.
    RealKey("GFsmin", &Cfg.GFsmin, NonNeg, 0.0),
    RealKey("GFsmax", &Cfg.GFsmax, Pos, 60.0),
    RealKey("GFstep", &Cfg.GFstep, Pos, 0.1),
    RealKey("MinDs", &Cfg.MinDs, NonNeg, 1.0e-7),
    WordKey("EDElScatFacMethod", &Cfg.EDElScatFacMethod, EDElScatFacMethodWords, 2),
    WordKey("EDInelScatFacMethod", &Cfg.EDInelScatFacMethod, EDInelScatFacMethodWords, 2),
    WordKey("ImolAnhTermModel", &Cfg.ImolAnhTermModel, ImolAnhTermModelWords, 1),
    IntKey("GvibSymmInput", &Cfg.GvibSymmInput, NonNeg, 1),
    IntKey("TrjWeightedStats", &Cfg.TrjWeightedStats, NonNeg, 0),
    RealKey("TrjScaleTotalQ", &Cfg.TrjScaleTotalQ, Any, 1.0),
    RealKey("TrjShiftTotalQ", &Cfg.TrjShiftTotalQ, Any, 0.0),

    // Background lines: the defaults of every background job.
    WordKey("IModel", &Cfg.IModel, IModelWords, 1),
    WordKey("BglApproxType", &Cfg.BglApproxType, BglApproxTypeWords, 1),
    IntKey("BglPolPow", &Cfg.BglPolPow, NonNeg, 3),
    IntKey("BglNinflThr", &Cfg.BglNinflThr, NonNeg, 3),
    RealKey("BglRefScaleTol", &Cfg.BglRefScaleTol, NonNeg, 0.001),
    IntKey("BglRefScaleMaxIter", &Cfg.BglRefScaleMaxIter, NonNeg, 0),
    IntKey("BglPrintRaw", &Cfg.BglPrintRaw, NonNeg, 0),
    IntKey("BglSmoothReduced", &Cfg.BglSmoothReduced, NonNeg, 0),
    IntKey("BglPrintPSD", &Cfg.BglPrintPSD, NonNeg, 0),
    RealKey("BglPSDNoiseThr", &Cfg.BglPSDNoiseThr, Any, -20.0),
    RealKey("BglPSDNoiseThrFac", &Cfg.BglPSDNoiseThrFac, NonNeg, 0.01),
    RealKey("BglPSDStrRmin", &Cfg.BglPSDStrRmin, Any, -1.0),
    RealKey("BglPSDStrRmax", &Cfg.BglPSDStrRmax, Any, -1.0),
    RealKey("BglPSDStrRminShift", &Cfg.BglPSDStrRminShift, Any, -0.2),
    RealKey("BglPSDStrRmaxShift", &Cfg.BglPSDStrRmaxShift, Any, 1.0),
    IntKey("SmoothSplineEdge", &Cfg.SmoothSplineEdge, NonNeg, 0),

    // Radial distribution functions; all but RdfPrintEsdIterval are also spelled Fur...
    Fur(WordKey("RdfType", &Cfg.RdfType, RdfTypeWords, 1)),
    Fur(WordKey("RdfIntegMethod", &Cfg.RdfIntegMethod, RdfIntegMethodWords, 1)),
    Fur(RealKey("RdfDamp", &Cfg.RdfDamp, NonNeg, -1.0)),
    Fur(RealKey("RdfRdr", &Cfg.RdfRdr, Pos, 0.01)),
    Fur(RealKey("RdfRto", &Cfg.RdfRto, Pos, -1.0)),
    Fur(IntKey("RdfMultR", &Cfg.RdfMultR, NonNeg, 1)),
    Fur(IntKey("RdfDivGf", &Cfg.RdfDivGf, NonNeg, 1)),
    {.name = "RdfDivGfAtoms", .kind = KeyKind::AtomPair, .ip = Cfg.RdfDivGfAtoms, .def = -1.0,
     .furTwin = true},
    Fur(RealKey("RdfPruneRlen", &Cfg.RdfPruneRlen, NonNeg, 0.02)),
    Fur(RealKey("RdfTermDif", &Cfg.RdfTermDif, Any, 1.0e-5)),
    Fur(IntKey("RdfTermDivAmpl", &Cfg.RdfTermDivAmpl, NonNeg, 1)),
    Fur(IntKey("RdfNconcat", &Cfg.RdfNconcat, NonNeg, 11)),
    Fur(IntKey("RdfAdaptiveR", &Cfg.RdfAdaptiveR, NonNeg, 0)),
    Fur(IntKey("RdfCalcStdevs", &Cfg.RdfCalcStdevs, NonNeg, 0)),
    Fur(IntKey("RdfMCEsdIter", &Cfg.RdfMCEsdIter, NonNeg, 0)),
    IntKey("RdfPrintEsdIterval", &Cfg.RdfPrintEsdIterval, Pos, 60),

    // Sector functions of the experiment and of the standards' regularisation target.
    WordKey("SecModelType", &GedSector.model, SecModelTypeWords, 1, KeyDefault::Startup),
    RealKey("SecPrmA", &GedSector.A, NonNeg, 2.0 * std::numbers::pi, KeyDefault::Startup),
    RealKey("SecPrmN", &GedSector.n, NonNeg, 3.0, KeyDefault::Startup),
    RealKey("SecPrmRmax", &GedSector.rmax, NonNeg, 100.0, KeyDefault::Startup),
    WordKey("RegSecModelType", &GedRegSector.model, SecModelTypeWords, 1, KeyDefault::Startup),
    RealKey("RegSecPrmA", &GedRegSector.A, NonNeg, 2.0 * std::numbers::pi, KeyDefault::Startup),
    RealKey("RegSecPrmN", &GedRegSector.n, NonNeg, 3.0, KeyDefault::Startup),
    RealKey("RegSecPrmRmax", &GedRegSector.rmax, NonNeg, 100.0, KeyDefault::Startup),

    // Detector response and calibration standards.
    IntKey("RespFuncPolPower", &Cfg.RespFuncPolPower, Pos, 10),
    WordKey("StdDefType", &Cfg.StdDefType, StdDefTypeWords, 0),
    BitKey("StdVarSector", &Cfg.StdVarFlags, 1, 1),
    BitKey("StdVarBgl", &Cfg.StdVarFlags, 2, 1),
    BitKey("StdVarLambda", &Cfg.StdVarFlags, 4, 1),
    BitKey("StdVarScale", &Cfg.StdVarFlags, 8, 1),
    BitKey("StdVarRespFunc", &Cfg.StdVarFlags, 16, 0),
    BitKey("StdPrintCorrs", &Cfg.StdPrintFlags, 1, 0),
    IntKey("StdLsqMaxIter", &Cfg.StdLsqMaxIter, NonNeg, 100),
    IntKey("StdScanIter", &Cfg.StdScanIter, NonNeg, 0),
    RealKey("StdScanLamMin", &Cfg.StdScanLamMin, Pos, 0.039),
    RealKey("StdScanLamMax", &Cfg.StdScanLamMax, Pos, 0.12),
    IntKey("StdRefLamMaxIter", &Cfg.StdRefLamMaxIter, NonNeg, 50),
    RealKey("StdRefLamTol", &Cfg.StdRefLamTol, NonNeg, 0.0001),
    IntKey("StdInitRefBgl", &Cfg.StdInitRefBgl, NonNeg, 1),
    RealKey("StdInitSecStep", &Cfg.StdInitSecStep, Pos, 1.0),
    RealKey("StdInitSecMin", &Cfg.StdInitSecMin, Any, -1.0),
    RealKey("StdInitSecMax", &Cfg.StdInitSecMax, Any, -1.0),
    IntKey("StdBglRefScaleMaxIter", &Cfg.StdBglRefScaleMaxIter, NonNeg, 30),
    IntKey("StdCorrNegRefBgl", &Cfg.StdCorrNegRefBgl, NonNeg, 0),
    RealKey("StdRegBglValue", &Cfg.StdRegBglValue, Any, 0.0),
    RealKey("StdRegBglAlpha", &Cfg.StdRegBglAlpha, NonNeg, 0.0),
    RealKey("StdRegDBglAlpha", &Cfg.StdRegDBglAlpha, NonNeg, 0.0),
    RealKey("StdRegSecAlpha", &Cfg.StdRegSecAlpha, NonNeg, 0.0),

    // Refinement.
    LongKey("MaxIter", &Cfg.MaxIter, NonNeg, 20, KeyDefault::Startup),
    LongKey("MinRobMaxIter", &Cfg.MinRobMaxIter, NonNeg, 10, KeyDefault::Startup),
    WordKey("MinMethod", &Cfg.MinMethod, MinMethodWords, 1, KeyDefault::Startup),
    {.name = "damp", .kind = KeyKind::Damp, .range = KeyRange::NonNeg, .ip = &Cfg.dampKind,
     .dp = &Cfg.dampValue, .words = DampWords, .def = 1.0, .when = KeyDefault::Startup,
     .max = DampMax},
    RealKey("MaxDerTol", &Cfg.MaxDerTol, NonNeg, 1.0e-5, KeyDefault::Startup),
    RealKey("MinDerTol", &Cfg.MinDerTol, NonNeg, 1.0e-10, KeyDefault::Startup),
    // The first step of a numerical derivative divides the difference: never 0.
    RealKey("RotCDerStep", &Cfg.RotCDerStep, Pos, 1.0e-6, KeyDefault::Startup),
    RealKey("RestrGDerStep", &Cfg.RestrGDerStep, Pos, 1.0e-6, KeyDefault::Startup),
    RealKey("RijDerStep", &Cfg.RijDerStep, Pos, 1.0e-6, KeyDefault::Startup),
    AtMost(RealKey("SVDTol", &Cfg.SVDTol, NonNeg, 1000.0, KeyDefault::EpsScaled), SVDTolMax),
    IntKey("SVDMaxIter", &Cfg.SVDMaxIter, NonNeg, 30),
    AtMost(RealKey("LsqAddTol", &Cfg.LsqAddTol, NonNeg, 1.0e-6, KeyDefault::Startup), LsqAddTolMax),
    RealKey("LsqGrdTol", &Cfg.LsqGrdTol, NonNeg, 0.33, KeyDefault::EpsPower),
    RealKey("LsqFunTol", &Cfg.LsqFunTol, NonNeg, 1.0e-10, KeyDefault::Startup),
    IntKey("LsqLamMaxInc", &Cfg.LsqLamMaxInc, NonNeg, 5, KeyDefault::Startup),
    RealKey("LsqLamDecFac", &Cfg.LsqLamDecFac, NonNeg, 0.1, KeyDefault::Startup),
    RealKey("LsqLamIncFac", &Cfg.LsqLamIncFac, NonNeg, 10.0, KeyDefault::Startup),
    IntKey("MinOrthoParams", &Cfg.MinOrthoParams, NonNeg, 0),
    IntKey("MinAbsWeighting", &Cfg.MinAbsWeighting, NonNeg, 0),
    IntKey("MinPrintEllipsoid", &Cfg.MinPrintEllipsoid, NonNeg, 0),
    IntKey("MinPrintSensibility", &Cfg.MinPrintSensibility, NonNeg, 0),
    IntKey("MinSigmaExcludeFunc", &Cfg.MinSigmaExcludeFunc, NonNeg, 12),
    IntKey("CalcFuncProportion", &Cfg.CalcFuncProportion, NonNeg, 0),
    IntKey("DepSigmaCovar", &Cfg.DepSigmaCovar, NonNeg, 1),
    IntKey("GedVarAmplScale", &Cfg.GedVarAmplScale, NonNeg, 0),
    RealKey("RegAlpha", &Cfg.RegAlpha, KeyRange::Weight, 1.0),
    RealKey("RotConstAlpha", &Cfg.RotConstAlpha, KeyRange::Weight, 1.0),
    RealKey("RestrGeomAlpha", &Cfg.RestrGeomAlpha, KeyRange::Weight, 1.0),

    // Monte-Carlo error estimation.
    IntKey("MCMaxIter", &Cfg.MCMaxIter, NonNeg, 100000, KeyDefault::Startup),
    IntKey("MCRandData", &Cfg.MCRandData, NonNeg, 0),
    IntKey("MCRandParams", &Cfg.MCRandParams, NonNeg, 0),
    IntKey("MCRandDataSeed", &Cfg.MCRandDataSeed, Pos, 0),
    IntKey("MCRandParamsSeed", &Cfg.MCRandParamsSeed, Pos, 0),
    IntKey("MCSimulateData", &Cfg.MCSimulateData, NonNeg, 0),
    AtMost(RealKey("MCsMsSpread", &Cfg.MCsMsSpread, NonNeg, 0.0), MCsMsSpreadMax),
    IntKey("MCPrintParams", &Cfg.MCPrintParams, NonNeg, 0),
    IntKey("MCCalcRotConsts", &Cfg.MCCalcRotConsts, NonNeg, 0),
    IntKey("MCPrintInterResults", &Cfg.MCPrintInterResults, Pos, 1000, KeyDefault::Startup),
    IntKey("MCUseExtData", &Cfg.MCUseExtData, NonNeg, 1, KeyDefault::Startup),
    IntKey("MCSetStdDev", &Cfg.MCSetStdDev, NonNeg, 1, KeyDefault::Startup),
    IntKey("MCApplyBias", &Cfg.MCApplyBias, NonNeg, 1, KeyDefault::Startup),
    IntKey("MCWeightedStats", &Cfg.MCWeightedStats, NonNeg, 0),
    IntKey("MCHistBins", &Cfg.MCHistBins, NonNeg, 1000),
    RealKey("MCMeanConvAbsThr", &Cfg.MCMeanConvAbsThr, Any, 0.0001),
    RealKey("MCMeanConvRelThr", &Cfg.MCMeanConvRelThr, Any, 0.001),
    RealKey("MCStdevConvAbsThr", &Cfg.MCStdevConvAbsThr, Any, 0.0001),
    RealKey("MCStdevConvRelThr", &Cfg.MCStdevConvRelThr, Any, 0.001),
    RealKey("MCMeanRotConvAbsThr", &Cfg.MCMeanRotConvAbsThr, Any, 0.001),
    RealKey("MCMeanRotConvRelThr", &Cfg.MCMeanRotConvRelThr, Any, 0.01),
    RealKey("MCStdevRotConvAbsThr", &Cfg.MCStdevRotConvAbsThr, Any, 0.001),
    RealKey("MCStdevRotConvRelThr", &Cfg.MCStdevRotConvRelThr, Any, 0.01),
    IntKey("RegAlphaMCgroup", &Cfg.RegAlphaMCgroup, NonNeg, 0),
    RealKey("RegAlphaMCmin", &Cfg.RegAlphaMCmin, KeyRange::Weight, 0.0),
    RealKey("RegAlphaMCmax", &Cfg.RegAlphaMCmax, KeyRange::Weight, 0.0),
    IntKey("RotAlphaMCgroup", &Cfg.RotAlphaMCgroup, NonNeg, 0),
    RealKey("RotAlphaMCmin", &Cfg.RotAlphaMCmin, KeyRange::Weight, 0.0),
    RealKey("RotAlphaMCmax", &Cfg.RotAlphaMCmax, KeyRange::Weight, 0.0),

    // SEARCH.
    RealKey("SearchTime", &Cfg.SearchTime, NonNeg, 3600.0, KeyDefault::Startup),
    IntKey("SearchRngSeed", &Cfg.SearchRngSeed, NonNeg, 0),
    IntKey("ShowSearchInfo", &Cfg.ShowSearchInfo, NonNeg, 1),
    IntKey("PrintSearchResults", &Cfg.PrintSearchResults, NonNeg, 1),

    // Images.
    IntKey("IntScanIter", &Cfg.IntScanIter, NonNeg, 50),
    RealKey("IntScanRobNum", &Cfg.IntScanRobNum, Pos, 4.685, KeyDefault::Startup),
    IntKey("MoveWedArea", &Cfg.MoveWedArea, NonNeg, 1, KeyDefault::Startup),
    IntKey("WriteCurveImg", &Cfg.WriteCurveImg, NonNeg, 1),
    IntKey("WriteWeightsImg", &Cfg.WriteWeightsImg, NonNeg, 0),
    IntKey("WriteAsymBglImg", &Cfg.WriteAsymBglImg, NonNeg, 0),
    IntKey("ImgPrintIntR", &Cfg.ImgPrintIntR, NonNeg, 0),
    IntKey("ImgPrintIntCorrs", &Cfg.ImgPrintIntCorrs, NonNeg, 0),
    IntKey("ImgPrintAllCorrs", &Cfg.ImgPrintAllCorrs, NonNeg, 0),
    IntKey("ImgPrintBlc", &Cfg.ImgPrintBlc, NonNeg, 0),
    IntKey("ImgPrintDataHistogram", &Cfg.ImgPrintDataHistogram, NonNeg, 0),

    // Digests of results; the switches are off at 0.
    IntKey("PrintEDIntHash", &Cfg.PrintEDIntHash, NonNeg, 0),
    IntKey("PrintRefinedPrmHash", &Cfg.PrintRefinedPrmHash, NonNeg, 0),
    IntKey("PrintRotCHash", &Cfg.PrintRotCHash, NonNeg, 0),
    IntKey("PrintMCPrmHash", &Cfg.PrintMCPrmHash, NonNeg, 0),
    IntKey("PrintRestrGHash", &Cfg.PrintRestrGHash, NonNeg, 0),
    RealKey("HashEpsDInt", &Cfg.HashEpsDInt, NonNeg, 1.0e-6),
    RealKey("HashEpsDsMs", &Cfg.HashEpsDsMs, NonNeg, 1.0e-6),
    RealKey("HashEpsRefinedPrm", &Cfg.HashEpsRefinedPrm, NonNeg, 1.0e-6),
    RealKey("HashEpsRotC", &Cfg.HashEpsRotC, NonNeg, 1.0e-6),
    RealKey("HashEpsMCMean", &Cfg.HashEpsMCMean, NonNeg, 0.001),
    RealKey("HashEpsMCStdev", &Cfg.HashEpsMCStdev, NonNeg, 0.001),
    RealKey("HashEpsRestrGWRMSD", &Cfg.HashEpsRestrGWRMSD, NonNeg, 1.0e-6),
};

// Ends the run through Fatal, so callers need no return after it.
[[noreturn]] void NoValues(const InpLine& line)
{
    Fatal(Msg("Keyword '%s' has no value(s)", line.name.c_str()));
}
[[noreturn]] void InvalidWord(const InpLine& line, const std::string& w)
{
    Fatal(Msg("Keyword '%s' has invalid value '%s'", line.name.c_str(), w.c_str()));
}

// Weight values must lie in [0, FuncAlphaMax]; Any takes every value; NonNeg takes 0 and above.
// Every other range, Pos included, needs a value above 0, so Pos refuses 0.
bool InRange(double v, KeyRange r)
{
    if (r == KeyRange::Weight) return v >= 0.0 && v <= FuncAlphaMax;
    return r == KeyRange::Any || (r == KeyRange::NonNeg ? v >= 0.0 : v > 0.0);
}

// The integer value of the line, read as every keyword value is, within the row's
// range and [lo, hi].
long TakeInt(const BaseKey& key, const InpLine& line, long lo, long hi)
{
    // The value is checked against [lo, hi] and against the row's range. For example, an IntKey
    // row with Pos refuses both 0 and -3 through KeyInvalidInt.
    long v = KeyInt(line);
    if (v < lo || v > hi || !InRange(static_cast<double>(v), key.range)) KeyInvalidInt(line);
    return v;
}

// The real value of the line, read as every keyword value is (an overflow to
// infinity is refused there), within the row's range and bound.
double TakeReal(const BaseKey& key, const InpLine& line)
{
    double v = KeyReal(line);
    // A real inside its range can still be refused by the row's bound: a Temperature above
    // TemperatureMax is refused.
    if (!InRange(v, key.range) || (key.max > 0.0 && v > key.max))
        KeyInvalidReal(line);
    return v;
}

// The code of the first word among the row's words.
int TakeWord(const KeyWordCode* words, const InpLine& line)
{
    // A line without words is refused before the search.
    if (line.words.empty()) NoValues(line);
    // Only the first word counts; any further words on the line are ignored.
    for (const KeyWordCode* w = words; w->word; w++)
        if (line.words[0] == w->word) return w->code;
    // InvalidWord never returns, so the function needs no final return.
    InvalidWord(line, line.words[0]);
}
} // namespace

const BaseKey* BaseKeyTable()
{
    // The rows come in declaration order; BaseKeyCount gives their number.
    return Table;
}

std::size_t BaseKeyCount()
{
    // The count is taken at compile time from the array, so it follows any row added or removed.
    return sizeof Table / sizeof Table[0];
}

const BaseKey* FindBaseKey(const char* name)
{
    // An exact, case-sensitive match is tried first.
    for (const BaseKey& k : Table)
        if (!std::strcmp(k.name, name)) return &k;
    // A name starting with "Fur" is retried with "Rdf" in its place, but only rows marked furTwin
    // match: FurRdr finds RdfRdr, while FurPrintEsdIterval finds nothing.
    if (!std::strncmp(name, "Fur", 3)) {
        std::string rdf = std::string("Rdf") + (name + 3);
        for (const BaseKey& k : Table)
            if (k.furTwin && rdf == k.name) return &k;
    }
    return nullptr;
}

void ApplyBaseKey(const BaseKey& key, const InpLine& line)
{
    switch (key.kind) {
    case KeyKind::Int:
        *key.ip = static_cast<int>(TakeInt(key, line, INT_MIN, INT_MAX));
        break;
    case KeyKind::Long:
        // The limits themselves stay refused, as when they stood for any larger value.
        *key.lp = TakeInt(key, line, LONG_MIN + 1, LONG_MAX - 1);
        break;
    case KeyKind::Real:
        *key.dp = TakeReal(key, line);
        break;
    case KeyKind::Word:
        *key.ip = TakeWord(key.words, line);
        break;
    case KeyKind::Names:
        // Each word is appended with a comma before it unless the string is still empty, so
        // repeated lines add to the list instead of replacing it.
        if (line.words.empty()) NoValues(line);
        for (const std::string& w : line.words) {
            if (!key.sp->empty()) *key.sp += ',';
            *key.sp += w;
        }
        break;
    case KeyKind::Text:
        // A later line replaces the earlier text.
        if (line.words.empty()) NoValues(line);
        *key.sp = line.words[0];
        break;
    case KeyKind::Threads:
        // A thread count from the command line takes precedence; the line's value is not read at
        // all.
        if (OptThreads != 0) {
            LogMsg("Maximal number of threads (%ld) is limited by the command line argument!\n",
                   OptThreads);
            break;
        }
        *key.ip = static_cast<int>(TakeInt(key, line, INT_MIN, INT_MAX));
        // A count of 1 is reported as switching SMP off.
        if (*key.ip == 1) LogPrint("Switching SMP mode off.\n");
        break;
    case KeyKind::Damp:
        // The line needs some token or real value. A word sets the damping kind from DampWords
        // (sigma 1, linear 2) and keeps the stored value; a number sets the value and kind 0.
        if (line.tokens.empty() && line.reals.empty()) NoValues(line);
        if (!line.words.empty()) {
            *key.ip = TakeWord(key.words, line);
        } else {
            // Without a word the line holds the value, read as any real's.
            *key.dp = TakeReal(key, line);
            *key.ip = 0;
        }
        break;
    case KeyKind::Bit:
        // Zero clears the row's mask bits and any positive value sets them; for example,
        // "StdVarRespFunc 1" turns on bit 16 of Cfg.StdVarFlags.
        if (TakeInt(key, line, INT_MIN, INT_MAX) == 0)
            *key.ip &= ~key.bit;
        else
            *key.ip |= key.bit;
        break;
    case KeyKind::AtomPair: {
        // Two element words are needed. Each is turned into an atomic number, and one that gives 0
        // is refused. The pair goes into the first two ints of the array the row points at.
        if (line.words.size() < 2) NoValues(line);
        int z[2];
        for (int i = 0; i < 2; i++) {
            z[i] = ElementZFromText(line.words[i].c_str());
            if (z[i] == 0) InvalidWord(line, line.words[i]);
        }
        key.ip[0] = z[0];
        key.ip[1] = z[1];
        break;
    }
    }
    // Set after a value is applied, or after a CpuNum line is ignored because of the command line;
    // the Fatal paths never get here.
    if (key.given) *key.given = 1;
}

double BaseKeyDefault(const BaseKey& key)
{
    // Fixed, Startup and None rows return def unchanged. EpsScaled multiplies def by
    // |MathInfo.eps|, and EpsPower raises MathInfo.eps to the power def.
    switch (key.when) {
    case KeyDefault::EpsScaled: return key.def * std::fabs(MathInfo.eps);
    case KeyDefault::EpsPower: return std::pow(MathInfo.eps, key.def);
    // The command-line thread count wins over the CPU count.
    case KeyDefault::Threads: return OptThreads != 0 ? static_cast<double>(OptThreads) : CpuCount();
    default: return key.def;
    }
}
