// The partial-wave scattering tables in the form the scattering-factor methods
// read them: loaded on first use into 1-based matrices and released at the end.
#pragma once
#include <vector>

#include "intensity/scattab_data.h"
#include "numerics/vector.h"

// One partial-wave table as compiled in.
struct ScatPwTable {
    int zmax;           // elements the table names: 103 for set 1 (data up to 92), 92 for set 2
    int npts;           // s grid of F and eta: 0, step, ...
    double step;
    int nS;             // s grid of S: 0, 1, ...
    const double* F;    // [Z-1][voltage][s index]
    const double* eta;
    const double* S;    // [Z-1][s index]
};
extern const ScatPwTable ScatTabPw1;
extern const ScatPwTable ScatTabPw2;

// A loaded partial-wave set. Per element (index Z, 1..zmax; index 0 unused) the
// matrices F and eta [1..npts][1..4] (s row, voltage column) and the view S
// [1..nS]; elements without data hold zeros.
struct ScatSet {
    int loaded = 0;
    int zmax = 0;
    std::vector<RealMat> F;
    std::vector<RealMat> eta;
    std::vector<RealVec> S;
    RealVec sgrid;      // [1..npts]
    RealVec ugrid;      // [1..4]: 10, 40, 60, 90 kV
    RealVec Sgrid;      // [1..nS]: 0, 1, 2, ...
    RealVec Sy2;        // [1..nS]: spline second derivatives of the S being read
    // Work storage of the two-step interpolation.
    RealMat y2;                 // [1..npts][1..4]: second derivatives along the voltage
    RealVec rowVal, rowY2;      // [1..npts]: one value per s row at the voltage, and their spline
};
extern ScatSet ScatSet1;
extern ScatSet ScatSet2;

// Elastic and inelastic method codes of the settings that use the tables.
inline constexpr int ElScatPwTab1 = 1;
inline constexpr int ElScatPwTab2 = 2;
inline constexpr int InelScatMorseTab1 = 1;
inline constexpr int InelScatMorseTab2 = 2;

// The two tabulated quantities of the elastic amplitude f = F exp(i eta).
enum ScatPwQuantity { ScatPwModulus = 0, ScatPwPhase = 1 };

// F (Angstrom) or eta (rad) of element Z of a loaded set at U kV, at s[0..n-1]
// into out: a natural spline through the four voltages of every s row evaluated
// at U (beyond 90 kV the last interval continues), then a natural spline over s.
// Uses the set's work storage and the one bracket of the grid spline: main thread only.
void ScatPwRead(ScatSet& set, int Z, ScatPwQuantity q, double U, const double* s, long n, double* out);
// S of element Z of a loaded set at s[0..n-1] into out: a natural spline over the S grid.
void ScatSRead(ScatSet& set, int Z, const double* s, long n, double* out);

// Loads set 1 when either method code is 1 and set 2 when either is 2 (set 1
// first); a loaded set is kept.
void ScatTabInit(int elMethod, int inelMethod);
// Frees both sets and marks them not loaded; safe twice.
void ScatTabFree();
