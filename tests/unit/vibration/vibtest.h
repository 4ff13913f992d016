// Test support of the force-field and normal-mode tests: molecules with
// coordinates, the outside files of tests/data, reads of fields from text.
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "../molecule/zmtest.h"
#include "../support/process.h"
#include "molecule/molecule.h"
#include "molecule/pointgroups.h"
#include "molecule/vibdata.h"
#include "molecule/xyzfield.h"

// The last Input orientation tables of the Gaussian logs (Angstrom).
inline const char* const WaterXyz =
    "O -0.000000 0.000000 -0.000000\nH -0.000000 -0.000000 0.965929\n"
    "H 0.937752 0.000000 -0.231605\n";
inline const char* const EthaneXyz =
    "C 0.752492 -0.063140 0.082258\nC -0.752238 0.063256 -0.082097\n"
    "H 1.250579 -0.252894 -0.881375\nH 1.192477 0.854575 0.502865\n"
    "H 1.018133 -0.892365 0.756531\nH -1.018255 0.892312 -0.756423\n"
    "H -1.250900 0.252547 0.881378\nH -1.192188 -0.854392 -0.503036\n";
inline const char* const Co2Xyz = "O 0.000000 0.000000 1.159304\nC 0.000000 0.000000 -0.000003\n"
                                  "O 0.000000 0.000000 -1.159301\n";
// The $atoms block of the ORCA water file (Bohr).
inline const char* const OrcaWaterXyz = "Units Bohr\nO -0.000580353793 0.754746734620 0.0\n"
                                        "H -1.423828120679 -0.378477316972 0.0\n"
                                        "H 1.424408474472 -0.376269436546 0.0\n";

// A path below tests/data.
inline std::string DataFile(const std::string& name)
{
    return std::string(VORN_TEST_DATA) + "/data/" + name;
}

// The single molecule "m" of the list with the formula and the atoms of an XYZVORN
// field; the log is emptied.
inline Molecule& XyzMolecule(const char* formula, const std::string& cards)
{
    InitPointGroupTables();
    Molecule& m = ZmMolecule(formula);
    UseInput("<x>\n" + cards + "</x>\n");
    EXPECT_EQ(XyzReadNative(m, InpPath, "<x>", "</x>", 0), 0);
    TakeLog();
    return m;
}

// Runs a reader on a field of the given text between <f> and </f>.
template <class Reader>
int ReadText(Reader read, Molecule& m, const std::string& text)
{
    UseInput("<f>\n" + text + "</f>\n");
    return read(&m, "<f>", "</f>");
}

// The lines of a text file.
inline std::vector<std::string> FileLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::string all = ReadFile(path), line;
    for (char c : all) {
        line += c;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Whether the text holds the piece.
inline bool Has(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

// The 3N frequencies of VmodFreq.
inline std::vector<double> Freqs(const Molecule& m)
{
    return m.vib.VmodFreq.v;
}
