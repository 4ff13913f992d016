// The partial-wave scattering tables: descriptors of the compiled-in data, and the
// loaded sets that the scattering-factor methods interpolate in.
#include "intensity/scattab.h"

#include "core/fatal.h"
#include "core/log.h"
#include "core/settings.h"
#include "numerics/spline.h"

// Set 1 names elements up to 103 but has data only up to ScatPwDataZ, so Z 93..103 pass
// CheckElement and read as zeros.
const ScatPwTable ScatTabPw1 = {103, ScatPw1Points, ScatPw1Step, ScatPw1SPoints,
                                ScatPw1F, ScatPw1Eta, ScatPw1S};
const ScatPwTable ScatTabPw2 = {ScatPwDataZ, ScatPw2Points, ScatPw2Step, ScatPw2SPoints,
                                ScatPw2F, ScatPw2Eta, ScatPw2S};

// Both sets start unloaded. ScatTabInit fills them and ScatTabFree returns them to this default.
ScatSet ScatSet1;
ScatSet ScatSet2;

namespace {
// The debug levels at which loading set 2 prints its F, and its eta, tables.
constexpr int DebugPrintF = 3;
constexpr int DebugPrintEta = 4;

// End slopes that make a spline natural.
constexpr double NaturalEnd = 1e30;

// Element Z of a loaded set; anything else is a fault of the caller.
void CheckElement(const ScatSet& set, int Z, const char* who)
{
    if (!set.loaded) Fatal(Msg("%s> Scattering table is not loaded.", who));
    if (Z < 1 || Z > set.zmax) Fatal(Msg("%s> No scattering data for Z=%d.", who, Z));
}

// Copies one table into a set.
void LoadSet(ScatSet& set, const ScatPwTable& tab)
{
    set.zmax = tab.zmax;
    // Index 0 of each per-element vector stays an empty matrix, so Z indexes the vectors directly.
    set.F.assign(static_cast<std::size_t>(tab.zmax) + 1, RealMat{});
    set.eta.assign(static_cast<std::size_t>(tab.zmax) + 1, RealMat{});
    set.S.assign(static_cast<std::size_t>(tab.zmax) + 1, RealVec{});
    for (int z = 1; z <= tab.zmax; z++) {
        RealMat& F = set.F[static_cast<std::size_t>(z)];
        RealMat& eta = set.eta[static_cast<std::size_t>(z)];
        RealVec& S = set.S[static_cast<std::size_t>(z)];
        F = dmatrix(1, tab.npts, 1, ScatPwVoltages);
        eta = dmatrix(1, tab.npts, 1, ScatPwVoltages);
        S = dvector(1, tab.nS);
        // Elements beyond ScatPwDataZ keep their allocated matrices unfilled, so indexing by any Z
        // up to zmax stays valid.
        if (z > ScatPwDataZ) continue;
        for (int v = 0; v < ScatPwVoltages; v++) {
            // This is the offset of element z at voltage v in the flat table. For example, with
            // set 2 (npts 61), z=2 and v=1 give (1*4+1)*61 = 305.
            long row = (static_cast<long>(z - 1) * ScatPwVoltages + v) * tab.npts;
            for (int k = 0; k < tab.npts; k++) {
                // The flat table runs over s within each voltage. The matrix turns this into s
                // rows and voltage columns, both 1-based.
                F[k + 1][v + 1] = tab.F[row + k];
                eta[k + 1][v + 1] = tab.eta[row + k];
            }
        }
        for (int k = 0; k < tab.nS; k++) S[k + 1] = tab.S[static_cast<long>(z - 1) * tab.nS + k];
    }
    set.sgrid = dvector(1, tab.npts);
    // The s grid is rebuilt from the step. For set 1, k=241 gives s=60.25.
    for (int k = 0; k < tab.npts; k++) set.sgrid[k + 1] = k * tab.step;
    set.ugrid = dvector(1, ScatPwVoltages);
    for (int v = 0; v < ScatPwVoltages; v++) set.ugrid[v + 1] = ScatPwVoltage[v];
    set.Sgrid = dvector(1, tab.nS);
    // The S grid has spacing 1, so each S index equals its s value.
    for (int k = 0; k < tab.nS; k++) set.Sgrid[k + 1] = k;
    // Sy2, y2, rowVal and rowY2 are only sized here. The read functions overwrite them on every
    // call.
    set.Sy2 = dvector(1, tab.nS);
    set.y2 = dmatrix(1, tab.npts, 1, ScatPwVoltages);
    set.rowVal = dvector(1, tab.npts);
    set.rowY2 = dvector(1, tab.npts);
    // This flag is set last, so a set counts as loaded only once all its arrays exist.
    set.loaded = 1;
}

// The F or eta tables of set 2, one line per voltage for every element.
void PrintSet2(bool eta)
{
    for (int z = 1; z <= ScatPwDataZ; z++) {
        const char* sym = ScatPwSymbols[z - 1];
        if (eta) LogMsg("%c%c: eta(s) for s=0, 1, ..., 60 s^-1\n", sym[0], sym[1]);
        else LogMsg("%c%c: |f(s)| for s=0, 1, ..., 60 s^-1\n", sym[0], sym[1]);
        // The number of columns comes from the matrix bound, the npts of set 2: 61 columns for
        // s=0..60.
        const RealMat& m = (eta ? ScatSet2.eta : ScatSet2.F)[static_cast<std::size_t>(z)];
        for (int v = 1; v <= ScatPwVoltages; v++) {
            LogMsg("%.1f", ScatPwVoltage[v - 1]);
            for (long k = 1; k <= m.rhi(); k++) LogMsg("% e", m[k][v]);
            LogPrint(v == ScatPwVoltages ? "\n\n" : "\n");
        }
    }
}
} // namespace

void ScatTabInit(int elMethod, int inelMethod)
{
    // Code 1 in either the elastic or the inelastic setting needs set 1. A set already loaded is
    // not loaded again, so repeated calls cost nothing.
    if ((elMethod == ElScatPwTab1 || inelMethod == InelScatMorseTab1) && !ScatSet1.loaded)
        LoadSet(ScatSet1, ScatTabPw1);
    if ((elMethod == ElScatPwTab2 || inelMethod == InelScatMorseTab2) && !ScatSet2.loaded) {
        LoadSet(ScatSet2, ScatTabPw2);
        // The comparison is exact. Level 3 prints only F, level 4 only eta, and any other level
        // prints neither.
        if (Cfg.debug == DebugPrintF) PrintSet2(false);
        if (Cfg.debug == DebugPrintEta) PrintSet2(true);
    }
}

void ScatTabFree()
{
    // Assigning a default ScatSet drops every matrix and sets loaded back to 0, so a later
    // ScatTabInit loads the set again.
    ScatSet1 = ScatSet{};
    ScatSet2 = ScatSet{};
}

void ScatPwRead(ScatSet& set, int Z, ScatPwQuantity q, double U, const double* s, long n, double* out)
{
    CheckElement(set, Z, "ScatPwRead");
    // Any q other than ScatPwPhase reads the modulus F.
    const RealMat& tab = (q == ScatPwPhase ? set.eta : set.F)[static_cast<std::size_t>(Z)];
    int m = static_cast<int>(set.sgrid.hi());
    // The voltage second derivatives are recomputed on every call, because y2 is shared by all
    // elements and both quantities.
    splie2(set.sgrid, set.ugrid, tab, m, ScatPwVoltages, set.y2);
    double unused = 0.0;
    // With last argument 1 this call fills rowVal and rowY2 for voltage U. Its value output is not
    // used.
    splin2_sec2(set.sgrid, set.ugrid, tab, set.y2, m, ScatPwVoltages, 0.0, U, &unused, set.rowY2,
                set.rowVal, 1);
    // These calls with last argument 0 reuse the prepared rows, so they must follow the call above
    // on the same set.
    for (long i = 0; i < n; i++)
        splin2_sec2(set.sgrid, set.ugrid, tab, set.y2, m, ScatPwVoltages, s[i], 0.0, &out[i],
                    set.rowY2, set.rowVal, 0);
}

void ScatSRead(ScatSet& set, int Z, const double* s, long n, double* out)
{
    CheckElement(set, Z, "ScatSRead");
    const RealVec& S = set.S[static_cast<std::size_t>(Z)];
    long nS = set.Sgrid.hi();
    // The second derivatives are recomputed per call, because Sy2 is shared by every element.
    spline_y2(set.Sgrid, S, static_cast<int>(nS), NaturalEnd, NaturalEnd, set.Sy2);
    // The bracket is passed by pointer and kept across the loop, so each evaluation starts from
    // the previous interval.
    long klo = 1, khi = 2;
    for (long i = 0; i < n; i++) splint_sec(set.Sgrid, S, set.Sy2, nS, &out[i], &klo, s[i], &khi);
}
