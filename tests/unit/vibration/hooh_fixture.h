// Test support: a hydrogen-peroxide-like dynamic molecule "hooh" whose
// large-amplitude coordinate is the torsion tau (group -1), run through the real
// commands in this process. Its basic pseudoconformers are named by the caller,
// each with its own tau, O-O distance and amplitudes; the potential is
// V = 5 (1 - cos tau)/2 + (1 - cos 2 tau) kJ/mol, read as a Cos1 curve.
#pragma once
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "molecule/molecule.h"
#include "run/interp.h"
#include "tests/unit/inputfile.h"
#include "vibration/dynmodel.h"

struct HoohPsc {
    std::string name;
    double tau;        // degrees
    double roo;        // Angstrom
    double l[6];       // amplitudes of O1-O2, H3-O1, H4-O2, H3-O2, H4-O1, H3-H4
    bool reversed = false;  // the amplitude field lists the pairs backwards, each turned round
};

inline const HoohPsc HoohSyn{"syn", 0.0, 1.46, {0.050, 0.070, 0.070, 0.100, 0.100, 0.150}};
inline const HoohPsc HoohAnti{"anti", 180.0, 1.44, {0.048, 0.070, 0.070, 0.104, 0.104, 0.110}};

// The z-matrix field of a pseudoconformer; sign "-" makes the card's dihedral -tau.
inline std::string HoohZmatrix(const HoohPsc& p, const char* sign = "")
{
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "<z%s>\nO\nO 1 roo\nH 1 roh 2 aooh\nH 2 roh 1 aooh 3 %stau\nroo %.6f\nroh 0.97\n"
                  "aooh 100.0\ntau %.10f -1\n</z%s>\n",
                  p.name.c_str(), sign, p.roo, p.tau, p.name.c_str());
    return buf;
}

// The FREEU amplitude field of a pseudoconformer (distances are not read).
inline std::string HoohAmplitudes(const HoohPsc& p)
{
    const char* pairs[] = {"O1 O2", "H3 O1", "H4 O2", "H3 O2", "H4 O1", "H3 H4"};
    const char* turned[] = {"O2 O1", "O1 H3", "O2 H4", "O2 H3", "O1 H4", "H4 H3"};
    std::string text = "<a" + p.name + ">\n";
    char buf[96];
    for (int j = 0; j < 6; j++) {
        const int k = p.reversed ? 5 - j : j;
        std::snprintf(buf, sizeof buf, "%s 1.0 %.6f 0.0\n", p.reversed ? turned[k] : pairs[k], p.l[k]);
        text += buf;
    }
    return text + "</a" + p.name + ">\n";
}

// The potential curve, every 30 degrees, in kJ/mol.
inline std::string HoohPotential()
{
    std::string text = "<pot>\n";
    char buf[96];
    for (int d = 0; d <= 360; d += 30) {
        const double x = d / 57.29577951308232;
        std::snprintf(buf, sizeof buf, "%d %.17g\n", d, 5.0 * (1.0 - std::cos(x)) / 2.0 + (1.0 - std::cos(2.0 * x)));
        text += buf;
    }
    return text + "</pot>\n";
}

// Runs BASE, the z-matrices, the amplitudes, the potential and GF of every basic
// pseudoconformer (in this order unless commands says otherwise), then the given
// commands; the fields follow a GOTO to a label that never comes, so the run
// returns at the end of the file instead of stopping. keys: extra lines of the
// molecule field.
inline void RunHooh(const std::vector<HoohPsc>& basic, int pcnum, const std::string& keys,
                    const std::string& commands = "", const char* sign = "")
{
    std::string names, zm, ampl, cmds = "BASE READ <base> </base>\n";
    for (const HoohPsc& p : basic) {
        names += " " + p.name;
        zm += HoohZmatrix(p, sign);
        ampl += HoohAmplitudes(p);
        cmds += "ZMATRIX " + p.name + " FREEZM <z" + p.name + "> </z" + p.name + ">\n";
    }
    for (const HoohPsc& p : basic) cmds += "AMPLITUDES " + p.name + " FREEU <a" + p.name + "> </a" + p.name + ">\n";
    cmds += "POTENTIAL hooh PTL1 <pot> </pot>\n";
    for (const HoohPsc& p : basic) cmds += "GF " + p.name + " AUTO 0.05\n";
    const std::string fields =
        "<base>\nTemperature 298.15\nEDElScatFacMethod Born1Pot1\nEDInelScatFacMethod None\n"
        "molecules hooh\n</base>\n<hooh>\nformula H2O2\ngedmodel dynamic\npsconfs" +
        names + "\npcnum " + std::to_string(pcnum) + "\nPotType Fur1\nPotCoefNum 3\n" + keys + "</hooh>\n";
    UseInput(cmds + commands + "GOTO fields\n" + fields + zm + ampl + HoohPotential());
    SetMolDynHook(DynZmatrixRead);
    RunCommands(InpPath);
}

inline Molecule& Hooh()
{
    return MolList[0];
}
