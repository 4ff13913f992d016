// The registry of experimental electron-diffraction curves: categories of curve
// records, each with its point arrays and its settings.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

// Highest category or curve number (counted from 1) that input may name: a larger
// one would make the table hold that many empty entries.
inline constexpr long CurveMaxNumber = 10000;

// The marker of a real curve setting that was not given.
inline constexpr double CurveUnsetReal = 1.123456789e308;

// Intensity models of a curve and of a background job (bits of IModel).
enum ImodelFlags { ImodelNone = 0, ImodelMbgl = 1, ImodelA1bgl = 2, ImodelA2bgl = 4 };

// Calibration standards a curve can be recorded on.
enum StdType { StdNone = -1, StdCCl4 = 0, StdC6H6 = 1, StdCS2 = 2, StdCO2 = 3 };


// One experimental curve, written "cat-curve" counted from 1 in texts. The ten
// point arrays hold npts values each, or are all empty. Distances and
// wavelengths that are not given hold 0, integer settings -1, RBPSDThr
// CurveUnsetReal.
struct GedCurve {
    std::vector<double> s;       // scattering variable, 1/Angstrom, increasing
    std::vector<double> I;       // experimental total intensity
    std::vector<double> Imod;    // model total intensity
    std::vector<double> sigI;    // standard deviation of I
    std::vector<double> sigSM;   // standard deviation of the experimental sM(s)
    std::vector<double> bgl;     // background line (B/Iat with a1bgl)
    std::vector<double> smsMod;  // model sM(s) without Scale
    std::vector<double> smsExp;  // experimental sM(s)
    std::vector<double> iat;     // atomic intensity of the model
    std::vector<double> sec;     // sector-function value
    // The look-ups of the last model sM(s) of the curve (IntCalcModSms), kept for the
    // next: each molecule's grid point at every point, molecule after molecule, and
    // the mixture's atomic intensity. They seldom change from one model to the next,
    // and the model writes only those that did: a value written again, unchanged,
    // would take its cache line back from the processors that read it the last time.
    std::vector<std::int64_t> modGrid;
    std::vector<double> modIat;
    double Scale = 1.0;
    double sMesd = 0.0;
    double sMdDW = 0.0;
    double scaleMcMin = 0.0;
    double scaleMcMax = 0.0;
    int scaleMcGroup = 0;
    int VarSc = 0;               // refinement group of Scale, 0 not refined
    int npts = 0;
    double NtoP = 0.0;           // nozzle-to-plate distance, mm
    double NewNtoP = 0.0;
    double Lam = 0.0;            // electron wavelength, Angstrom
    double NewLam = 0.0;
    int Std = StdNone;
    double StoP = 0.0;           // sector-to-plate distance
    double Tfac = 1.0;
    int MCLam = 0;
    double MCLamS = 0.0;
    double bglQ = 0.0;
    int MCBglQG = 0;
    double MCBglQMin = 0.0;
    double MCBglQMax = 0.0;
    int LvlInfl = 0;
    int LvlPow = 0;
    int loaded = 0;
    int hasSigI = 0;
    int hasSigSM = 0;
    int ReadStdev = 1;
    int TypeStdev = 0;           // 0 the deviations are of I, 1 of sM(s)
    double GStdev = 1.0;
    int hasGStdev = 0;
    int IModel = ImodelNone;
    int StdModBglPow = 3;
    int NoiseSeed = -1;
    std::array<double, 5> rbpsd{};  // structural r from, r to; background, structure, noise power
    int ninfl = 0;
    int BglNinflThr = -1;
    double RBPSDThr = CurveUnsetReal;
    int BglPolPow = -1;
    double bglQres = 0.0;
};

// One category: its curves side by side.
struct GedCurveSet {
    std::vector<GedCurve> curves;
    int n() const { return static_cast<int>(curves.size()); }
};

// The categories, indexed by category number minus 1.
extern std::vector<GedCurveSet> GedCurveSets;
// 1 once curves have been read and checked; stays 1.
extern int GedDataReady;

inline int GedCurveSetCount()
{
    return static_cast<int>(GedCurveSets.size());
}

// The curve cat-curve (both from 0), or null when it does not exist.
GedCurve* CurveFind(int cat, int curve);

// Resets the whole record, point arrays included, to the defaults of a new curve.
void GedCurveDefaults(GedCurve& c);

// Gives the curve npts zeroed points, with sigI and sigSM 1.0. npts < 1 and a
// curve that does not exist end the run.
void IntAllocPoints(int cat, int curve, int npts);
// Frees the ten point arrays of the curve and sets npts to 0; nothing when the
// curve does not exist.
void IntFreePoints(int cat, int curve);
// Empties the registry: every curve's points, every category, the table.
void IntFreeAll();

// Validates every curve and gives curves without a noise seed the next one from
// 3330 on; every error ends the run. Returns 0.
int CheckInt();
