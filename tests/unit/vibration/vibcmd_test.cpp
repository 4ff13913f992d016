// The commands F2C, F3C, F3N, VMOD and THERMO through the real program: their
// checks, and real files that must end the run with their messages and status 1,
// never a signal.
#include <gtest/gtest.h>

#include <string>

#include "vibtest.h"

namespace {
// Outcome of one child run of the program: its exit status, the signal that ended it (the tests
// require 0 here), and the text of its log.
struct VibcmdRunOut {
    int status;
    int signal;
    std::string log;
};

// A run with water at the coordinates of the Gaussian log and the atom "ar", the
// lines to test, and the fields after STOP.
VibcmdRunOut VibcmdRunWith(const std::string& lines, const std::string& fields = "")
{
    // Each run gets a folder of its own, so the run.inp and run_1.log of one case are never read
    // by the next.
    TempDir dir;
    // BASE READ defines the molecules water and ar from the <base> field, and MOLXYZ gives water
    // the coordinates of the Gaussian log. The lines under test follow, so both molecules exist
    // when they run. STOP ends the commands; the tagged fields after it, plus the caller's own,
    // are data that the commands find by their tags.
    WriteFile(dir.file("run.inp"), "BASE READ <base> </base>\nMOLXYZ water XYZVORN <xw> </xw>\n" +
                                       lines +
                                       "STOP\n<base>\nmolecules water ar\n</base>\n"
                                       "<water>\nformula H2O\n</water>\n<ar>\nformula Ar\n</ar>\n"
                                       "<xw>\n" +
                                       WaterXyz + "</xw>\n" + fields);
    // The program runs as a child in the temporary folder, and its log is read back from run_1.log
    // there.
    const ProcResult p = RunVorn({"-t", "1", "run.inp"}, dir.path());
    return {p.status, p.signal, ReadFile(dir.file("run_1.log"))};
}

std::string Hoh()
{
    // The water frequency log whose geometry matches WaterXyz; the F2C and F3C cases reuse it.
    return DataFile("gaussian/HOH_freq2.log");
}
} // namespace

TEST(VibCommands, ChecksAndMessages)
{
    // Copy of the ORCA water Hessian with its dimension line changed from 9 to 6. The 11 is the
    // length of "$hessian\n9\n", so only that marker is replaced. Water's three atoms need 9, as
    // the expected message says.
    const std::string orcaDim6 = [] {
        std::string s = ReadFile(DataFile("orca/H2O_hess_orca.hess"));
        return s.replace(s.find("$hessian\n9\n"), 11, "$hessian\n6\n");
    }();
    // Forty-six values of 0.5, a count the FREEFC reader refuses for water, reporting the last
    // line it read.
    std::string free46;
    for (int k = 0; k < 46; k++) free46 += "0.5\n";
    // Status 0 marks the cases where an undefined molecule only draws a warning and the run goes
    // on.
    const struct {
        std::string lines;
        std::string fields;
        int status;
        std::string message;  // must stand in the log
    } cases[] = {
        {"F2C water\n", "", 1, " F2C: invalid syntax.\n"},
        {"F2C water XARCH <f>\n", "", 1, "F2C: invalid mode, job or format type 'XARCH'"},
        {"F2C nosuch FREEFC <f> </f>\n", "", 0, " F2C: Warning, molecule 'nosuch' has not been defined!\n"},
        {"F3C water\n", "", 1, " F3C: invalid syntax.\n"},
        {"F3C water GAUSSIANARCH\n", "", 1, "F3C: invalid number of tags in this mode."},
        {"F3N water ORCAVPT2\n", "", 1, "F3N: invalid number of tags in this mode."},
        {"VMOD water READFREQ\n", "", 1, "VMOD: invalid number of tags in this mode."},
        {"VMOD water DIAGF2\n", "", 1, "VMOD: invalid mode, job or format type 'DIAGF2'"},
        {"THERMO\n", "", 1, "THERMO: invalid syntax"},
        {"THERMO XSTAT water\n", "", 1, "THERMO: invalid job type 'XSTAT'"},
        {"THERMO STAT\n", "", 1, "THERMO: invalid syntax, name of molecule must be defined"},
        {"THERMO STAT nosuch\n", "", 0, " THERMO: Warning, molecule 'nosuch' has not been defined!\n"},
        // Real files and fields that must fail with their messages.
        {"F2C water GAUSSIANARCH " + Hoh() + " Entry=0\n", "", 1,
         " Invalid Entry value '0'\n  \n ****"},
        {"F2C water GAUSSIANARCH " + Hoh() + " Entry=2x\n", "", 1, "F2C: failed (ret=1)"},
        {"F2C water GAUSSIANARCH " + Hoh() + " Entyr=2\n", "", 1, " Invalid keyword 'Entyr'\n"},
        {"F3C water GAUSSIANARCH " + DataFile("gaussian/C2H6_hess_g09.log") + "\n", "", 1,
         "F3C: failed (ret=108)"},
        {"F3C water GAUSSIANARCH " + Hoh() + "\n", "", 1, "F3C: failed (ret=105)"},
        {"F2C water FREEFC <f> </f>\n", "<f>\n" + free46 + "</f>\n", 1,
         "  Format error.\n  Last string: 0.5\n"},
        {"F2C water ORCAHESS <f> </f>\n", "<f>\n" + orcaDim6 + "</f>\n", 1,
         " Invalid matrix dimension 6, expected 9.\n  Invalid format.\n"},
        {"F3N water IDXLIST <f> </f>\n", "<f>\n0 1 1 0.5\n</f>\n", 1,
         " One or more indices are invalid: 0, 1, 1\n  Format or data error.\n"},
        {"F3N water IDXLIST <f> </f> Units=cm\n", "<f>\n1 1 1 0.5\n</f>\n", 1,
         "  Cannot use cm units: no frequencies were initialized.\n"},
        {"F3N water CONVF3C\n", "", 1, "F3CToF3n> F3C not initialized."},
        {"F3C water CONVF3N\n", "", 1, "F3nToF3C> Lmc not initialized."},
        {"VMOD water DIAGF2MC\n", "", 1, "CalcVmod> F2C not initialized."},
        {"THERMO STAT water CalcRot=maybe\n", "", 1, " Invalid CalcRot value 'maybe'\n"},
        {"THERMO STAT water Temperature=0\n", "", 1, " Invalid Temperature value '0'\n"},
        {"THERMO STAT water Pressure=0.0\n", "", 1, " Invalid Pressure value '0.0'\n"},
        {"F2C ar GAUSSIANARCH " + Hoh() + "\n", "", 1,
         " Cannot init F2C matrix for ar. Number of real atoms is invalid: 1\n"},
        {"F2C ar ORCAHESS <f> </f>\n", "<f>\n</f>\n", 1,
         "Cannot init F2C for ar. Number of real atoms is invalid: 1"},
    };
    // A fresh program run per case, because each failure is expected to end the whole run with
    // status 1.
    for (const auto& c : cases) {
        const VibcmdRunOut r = VibcmdRunWith(c.lines, c.fields);
        EXPECT_EQ(r.signal, 0) << c.lines;
        EXPECT_EQ(r.status, c.status) << c.lines;
        EXPECT_TRUE(Has(r.log, c.message)) << c.lines << "\n" << r.log;
    }
}

// The order is required. DIAGF2MC needs the F2C read from the archive. The Units=cm line of <n>
// needs the frequencies from DIAGF2MC. CONVF3N needs the modes (Lmc) and the F3N read from
// IDXLIST. CONVF3C then converts the resulting F3C back.
TEST(VibCommands, TheWholeChainRuns)
{
    // Archive, modes, thermodynamics, the reports and the conversion and back.
    const VibcmdRunOut r = VibcmdRunWith("F2C water GAUSSIANARCH " + Hoh() +
                             "\nVMOD water DIAGF2MC\nVMOD water READSCALEMC <s> </s>\n"
                             "F3N water IDXLIST <n> </n>\nF3C water CONVF3N\nF3N water CONVF3C\n"
                             "PRINT F3NIDXLIST water\nPRINT F3CBLOCKS water\nTHERMO STAT water\n",
                             "<s>\n9 1.0\n</s>\n<n>\n7 7 7 -100.0\n9 8 7 20.0\nUnits=cm\n</n>\n");
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0) << r.log;
    // The report headers show that the cubic constants exist in both normal and Cartesian
    // coordinates after the round trip, and that THERMO ran.
    EXPECT_TRUE(Has(r.log, " water> Cubic force constants [Hartree amu^(-3/2) Bohr^(-3)] in normal coordinates:\n"));
    EXPECT_TRUE(Has(r.log, " water> Cubic force field in Cartesian coordinates.\n"));
    EXPECT_TRUE(Has(r.log, " Thermodynamic functions for water\n"));
}
