// The three built-in tables of atomic scattering data, compiled in from the files
// of intensity/data/ (see the README there for their sources).
#pragma once
#include <cstdint>

// One row of the five-Gaussian table: f(s) = sum a_i exp(-b_i (s/4pi)^2).
struct ScatBorn1Row {
    char symbol[3];     // two characters, the second a blank for a one-letter symbol
    std::int64_t Z;     // equal to the row index
    double a[5];        // Angstrom
    double b[5];        // Angstrom^2
};
// Rows Z = 0..98; row 0 is blank.
inline constexpr int ScatBorn1Rows = 99;
extern const ScatBorn1Row ScatTabBorn1Tab1[ScatBorn1Rows];

// The partial-wave tables hold data for Z = 1..92, at four voltages.
inline constexpr int ScatPwDataZ = 92;
inline constexpr int ScatPwVoltages = 4;
inline constexpr double ScatPwVoltage[ScatPwVoltages] = {10.0, 40.0, 60.0, 90.0};  // kV

// Set 1: F and eta on s = 0, 0.25, ..., 60.25; S on s = 0, 1, ..., 65.
inline constexpr int ScatPw1Points = 242;
inline constexpr double ScatPw1Step = 0.25;
inline constexpr int ScatPw1SPoints = 66;
// Set 2: F and eta on s = 0, 1, ..., 60; S on s = 0, 1, ..., 60.
inline constexpr int ScatPw2Points = 61;
inline constexpr double ScatPw2Step = 1.0;
inline constexpr int ScatPw2SPoints = 61;

// F (Angstrom) and eta (rad) as [Z-1][voltage][s index]; S as [Z-1][s index].
extern const double ScatPw1F[ScatPwDataZ * ScatPwVoltages * ScatPw1Points];
extern const double ScatPw1Eta[ScatPwDataZ * ScatPwVoltages * ScatPw1Points];
extern const double ScatPw1S[ScatPwDataZ * ScatPw1SPoints];
extern const double ScatPw2F[ScatPwDataZ * ScatPwVoltages * ScatPw2Points];
extern const double ScatPw2Eta[ScatPwDataZ * ScatPwVoltages * ScatPw2Points];
extern const double ScatPw2S[ScatPwDataZ * ScatPw2SPoints];
// Element symbols of Z = 1..92, padded to two characters.
extern const char ScatPwSymbols[ScatPwDataZ][3];
