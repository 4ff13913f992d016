// Bad input of the potential function and the dynamic model, through whole runs of
// vorn: each ends with its message, status 1 and the error block, never a signal.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/support/process.h"

namespace {
// One bad input and what the run must show. `status` defaults to 1, so only the last case, the
// undefined molecule, expects status 0, because it is a warning and not an error.
struct DynbadCase {
    const char* what;
    const char* base;      // extra BASE lines; 298.15 K unless NOTEMP or a Temperature line
    const char* mol;       // extra lines of the molecule field
    const char* commands;  // after BASE READ
    const char* message;   // must stand in the log
    int status = 1;
};

// Builds the whole input file: the BASE READ line, the case's commands and STOP, then the data
// fields. The BASE field gets "Temperature 298.15" appended unless `base` contains NOTEMP or its
// own Temperature line. For example, "" becomes "Temperature 298.15\n", "Temperature 0.0\n" is
// kept as it is, and "NOTEMP" writes no line at all.
std::string Input(const DynbadCase& c)
{
    const std::string base(c.base);
    const bool noTemp = base.find("NOTEMP") != std::string::npos;
    const bool ownTemp = base.find("Temperature") != std::string::npos;
    // The hooh field always declares a dynamic model with basic syn and anti, pcnum 5 and PotType
    // Fur1, and `c.mol` is appended after these. zrigid's tau has no group, so it carries no
    // large-amplitude coordinate. Each of the fields v9, idx, comments, blank and high holds one
    // malformed or extreme table.
    return std::string("BASE READ <base> </base>\n") + c.commands +
           "STOP\n"
           "<base>\nmolecules hooh\n" +
           (noTemp ? std::string() : ownTemp ? base : base + "Temperature 298.15\n") +
           "</base>\n"
           "<hooh>\nformula H2O2\ngedmodel dynamic\npsconfs syn anti\npcnum 5\nPotType Fur1\n" +
           c.mol +
           "</hooh>\n"
           "<zsyn>\nO\nO 1 1.46\nH 1 0.97 2 100.0\nH 2 0.97 1 100.0 3 tau\ntau 0.0 -1\n</zsyn>\n"
           "<zanti>\nO\nO 1 1.44\nH 1 0.97 2 100.0\nH 2 0.97 1 100.0 3 tau\ntau 180.0 -1\n</zanti>\n"
           "<zrigid>\nO\nO 1 1.46\nH 1 0.97 2 100.0\nH 2 0.97 1 100.0 3 tau\ntau 0.0\n</zrigid>\n"
           "<pot>\n0 0.0\n90 4.5\n180 5.0\n</pot>\n"
           "<v9>\n0 0.0\n90 4.5\nPOTCOEFV 0-5\n</v9>\n"
           "<idx>\n0 0.0\n90 4.5\nPOTCOEFG 5-1\n</idx>\n"
           "<comments>\n# tau V\n# nothing else\n</comments>\n"
           "<blank>\n0 0.0\n\n90 4.5\n</blank>\n"
           "<high>\n0 1.0e6\n1 0.0\n2 100.0\n</high>\n";
}

// Reads both basic z-matrices. potAfter and highAfter put these commands before POTENTIAL, so the
// geometry exists when the potential is read.
constexpr const char* DynbadGeometry = "ZMATRIX syn FREEZM <zsyn> </zsyn>\nZMATRIX anti FREEZM <zanti> </zanti>\n";
} // namespace

TEST(DynBadInput, EndsWithItsMessage)
{
    const std::string geo = DynbadGeometry;
    const std::string potAfter = geo + "POTENTIAL hooh PTL1 <pot> </pot>\n";
    const std::string highAfter = geo + "POTENTIAL hooh FUNC <high> </high>\n";
    // The cases hold `c_str()` pointers into potAfter and highAfter, which stay alive for the
    // whole loop.
    const DynbadCase cases[] = {
        {"a value without '.'", "", "", "POTENTIAL hooh PTL1 <v9> </v9>\n", " POTENTIAL: failed (ret=9)\n"},
        {"an index beyond the coefficients", "", "", "POTENTIAL hooh PTL1 <idx> </idx>\n",
         "Invalid index '5' for parameter of potential function."},
        {"comments only", "", "", "POTENTIAL hooh PTL1 <comments> </comments>\n",
         "  No energy values were found.\n"},
        {"an empty line", "", "", "POTENTIAL hooh PTL1 <blank> </blank>\n",
         " Invalid format of string: \n\n  Format error.\n"},
        {"no such field", "", "", "POTENTIAL hooh PTL1 <none> </none>\n", " POTENTIAL: failed (ret=1)\n"},
        {"too few words", "", "", "POTENTIAL hooh PTL1\n", "POTENTIAL: invalid syntax.\n"},
        {"an unknown mode", "", "", "POTENTIAL hooh PTL2 <pot> </pot>\n",
         "POTENTIAL: invalid mode, job or format type 'PTL2'"},
        {"no temperature", "NOTEMP", "", "POTENTIAL hooh PTL1 <pot> </pot>\nZMATRIX syn FREEZM <zsyn> </zsyn>\n"
                                          "ZMATRIX anti FREEZM <zanti> </zanti>\n",
         "Cannot calculate weights of pseudoconformers for 'hooh', temperature has not been defined."},
        {"temperature 0", "Temperature 0.0\n", "", potAfter.c_str(),
         "Cannot calculate weights of pseudoconformers for 'hooh' at T=0 K."},
        {"every factor underflows", "", "PotType Gauss\n", highAfter.c_str(),
         "Cannot calculate weights of pseudoconformers for 'hooh': every Boltzmann factor underflows at "
         "T=298.15 K."},
        {"no large-amplitude coordinate", "", "",
         "ZMATRIX syn FREEZM <zrigid> </zrigid>\nZMATRIX anti FREEZM <zanti> </zanti>\n",
         "Non-Rigid coordinate not found!"},
        {"one basic pseudoconformer with added ones", "", "psconfs\n",
         "ZMATRIX syn FREEZM <zsyn> </zsyn>\n", "Invalid number of pseudoconformers (ret=2).\n"},
        {"a Gauss potential of four coefficients", "", "PotType Gauss\nPotCoefNum 4\n",
         "POTENTIAL hooh FUNC <pot> </pot>\n",
         "PotReadFunc> 'hooh': A Gauss potential needs whole triples of coefficients (PotCoefNum=4)."},
        {"a Spline without its curve", "", "PotType Spline\n", "POTENTIAL hooh FUNC <pot> </pot>\n",
         "PotReadFunc> 'hooh': A Spline potential has no curve to interpolate; read it with PTL1."},
        {"an unknown molecule", "", "", "POTENTIAL nosuch PTL1 <pot> </pot>\n",
         " POTENTIAL: Warning, molecule 'nosuch' has not been defined!\n", 0},
    };
    for (const DynbadCase& c : cases) {
        // Each case runs in its own temporary directory, so no log or input carries over between
        // cases.
        TempDir dir;
        std::string text = Input(c);
        // "psconfs" alone in the molecule field: syn is the only basic pseudoconformer.
        if (std::string(c.mol) == "psconfs\n") {
            // Replaces the 16 characters of "psconfs syn anti" with "psconfs syn", then deletes
            // the 8-character "psconfs\n" that `c.mol` appended before "</hooh>". The first search
            // finds the fixed line, because the appended one is followed directly by a newline.
            text.replace(text.find("psconfs syn anti"), 16, "psconfs syn");
            text.replace(text.find("psconfs\n</hooh>"), 8, "");
        }
        WriteFile(dir.file("run.inp"), text);
        // The log is named after the input and the -t 1 argument, so it is read back from
        // run_1.log.
        ProcResult p = RunVorn({"-t", "1", "run.inp"}, dir.path());
        const std::string log = ReadFile(dir.file("run_1.log"));
        // A zero signal is checked on its own, so a crash is reported apart from a wrong exit
        // status.
        EXPECT_EQ(p.signal, 0) << c.what;
        EXPECT_EQ(p.status, c.status) << c.what << "\n" << log;
        EXPECT_NE(log.find(c.message), std::string::npos) << c.what << "\n" << log;
        // Only failing runs must print the error block; the warning case with status 0 skips this
        // check.
        if (c.status == 1) {
            EXPECT_NE(log.find(" Error in line "), std::string::npos) << c.what;
        }
    }
}
