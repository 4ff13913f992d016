// STANDARD, RESPFUNC and INT RESPCORR through whole runs: the word checks, the
// refused curves and settings, and the failures of the calibration jobs, each
// ending the run with status 1 and its message.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/support/process.h"

namespace {
// Holds the outcome of one whole run: the process result, whose status, signal and standard error
// the test checks, and the text of its log file.
struct StdcmdRunOut {
    ProcResult proc;
    std::string log;
};

// A CCl4 curve under a2bgl (the data of the end-to-end case bgl_polynomial_standard)
// with the header hdr, a second curve on the same s, one on other s (2-1) and a
// curve of no intensity under mbgl (3-1), whose background job fails.
std::string Curves(const std::string& hdr)
{
    // Fifteen (s, I) pairs on s = 2 ... 30 in steps of 2. They are shared by the first two curves,
    // so 1-1 and 1-2 have the same s and the same number of points.
    const char* points = "2.0 0.3861218316\n4.0 0.6222481427\n6.0 0.7246871392\n8.0 0.8621408784\n"
                         "10.0 0.8627590539\n12.0 0.8984679670\n14.0 0.8830584673\n16.0 0.8745687582\n"
                         "18.0 0.8609675423\n20.0 0.8405543073\n22.0 0.8307472585\n24.0 0.8127579205\n"
                         "26.0 0.8045696634\n28.0 0.7915848721\n30.0 0.7829293509\n";
    // Only the first curve takes the caller's header. The second fixes Tfac=2.0 on the same
    // points. INT2 holds 2 points on other s, which gives the "Different number of points: 15 in
    // (1-1) vs. 2 in (2-1)" case. INT3 has zero intensity under mbgl, which gives "Zero
    // multiplicative background at s=2".
    return "INT1 " + hdr + "\n" + points + "INT1 Lam=0.05 NtoP=500.0 Std=CCl4 IModel=a2bgl Tfac=2.0\n" + points +
           "INT2 Lam=0.05 NtoP=500.0\n2.5 1.0\n3.5 2.0\n"
           "INT3 Lam=0.05 NtoP=500.0 Std=CCl4 IModel=mbgl\n2.0 0.0\n3.0 0.0\n4.0 0.0\n5.0 0.0\n6.0 0.0\n";
}

// Used whenever a case leaves its header empty. Cases that test a missing Lam or NtoP pass their
// own header without that word.
const char* DefaultHeader = "Lam=0.05 NtoP=500.0 Std=CCl4 IModel=a2bgl Tfac=0.8";

// Writes one input file in a fresh temporary directory: BASE, INT, the case's commands, STOP, then
// the tagged fields. It then runs the program there with "-t 1" and reads back run_1.log from the
// same directory.
StdcmdRunOut StdcmdRunInput(const std::string& commands, const std::string& base, const std::string& hdr)
{
    TempDir dir;
    // The base fixes the scattering-factor methods and a cubic polynomial background ahead of each
    // case's own settings. R1 holds a single point, for the "1 point" refusal. Rbad has the line
    // abc. Rlong is one line of 600 characters, over the 500 allowed.
    const std::string text = "BASE READ <base> </base>\nINT READ <int> </int>\n" + commands +
                             "STOP\n<base>\nEDElScatFacMethod Born1Pot1\nEDInelScatFacMethod None\n"
                             "BglApproxType Polynom\nBglPolPow 3\n" +
                             base + "</base>\n<int>\n" + Curves(hdr) +
                             "</int>\n<R1>\n1.0 2.0\n</R1>\n<Rbad>\n1.0 2.0\nabc\n</Rbad>\n"
                             "<Rlong>\n" + std::string(600, '1') + "\n</Rlong>\n";
    WriteFile(dir.file("run.inp"), text);
    StdcmdRunOut r;
    r.proc = RunVorn({"-t", "1", "run.inp"}, dir.path());
    r.log = ReadFile(dir.file("run_1.log"));
    return r;
}
} // namespace

TEST(StandardCommands, Refusals)
{
    // Turns off every refined quantity but the response function, which the STANDARD LSQ job does
    // not count. It then reports that no parameters were defined.
    const std::string none = "StdVarSector 0\nStdVarBgl 0\nStdVarLambda 0\nStdVarScale 0\nStdVarRespFunc 1\n";
    // One whole run per case, each expected to end with status 1 and no signal. An empty hdr
    // selects DefaultHeader, and a null message selects the too-long-line text.
    struct {
        const char* commands;
        std::string base, hdr;
        const char* message;  // what follows "Error!\n" on standard error
        const char* log;      // a line the log must hold, or null
    } cases[] = {
        {"STANDARD LSQ 1-3\n", "", "", "Error in ED data set.", nullptr},
        {"STANDARD LSQ X 1-1\n", "", "", "STANDARD: invalid syntax.\n", nullptr},
        {"STANDARD 1-1\n", "", "", "STANDARD: invalid syntax.\n", nullptr},
        {"STANDARD FOO 1-1\n", "", "", "STANDARD: invalid mode, job or format type 'FOO'", nullptr},
        {"STANDARD REFINELAM 1-1\n", "", "NtoP=500.0 Std=CCl4 IModel=a2bgl", "1-1: invalid initial lambda=0.000000",
         nullptr},
        {"STANDARD LSQ 1-1\n", "", "Lam=0.05 Std=CCl4 IModel=a2bgl",
         "1-1: invalid nozzle-to-detector distance 0.000000", nullptr},
        {"STANDARD LSQ 1-1\n", none, "", "MinStd> No parameters were defined for refinement.", nullptr},
        {"STANDARD LSQ 1-1\n", "", "Lam=0.05 NtoP=500.0 Std=CCl4 IModel=a2bgl StdModBglPow=0",
         "Invalid power 0 for background 1-1", nullptr},
        {"STANDARD LSQ 1-1\n", "", "Lam=0.05 NtoP=500.0 Std=CCl4 IModel=mbgl",
         "Invalid model for total standard intensity", nullptr},
        {"STANDARD LSQ 1-1\n", "StdRegSecAlpha 1.0\n", "", "Regularization sector function has not been defined.\n",
         " Cannot regularize sector function!\n"},
        {"STANDARD SCANLAM 3-1\n", "StdScanIter 2\n", "", "BGL procedure failed!",
         " Zero multiplicative background at s=2.000000e+00\n"},
        {"STANDARD REFINELAM 3-1\n", "", "", "BGL procedure failed!", nullptr},
        {"INT RESPCORR 1-1\n", "", "", "INT: failed (ret=1)\n", " Response function is not defined.\n"},
        // Every curve is tried before the failure ends the run.
        {"INT RESPCORR 1-1 1-2\n", "", "", "INT: failed (ret=1)\n",
         " Applying response correction to experimental intensity 1-2\n"},
        {"RESPFUNC CALCIDS 1-1\n", "", "", "RESPFUNC: failed (ret=1)\n",
         " Error: at least two experimental intensity data sets are required.\n"},
        {"RESPFUNC CALCIDS 1-1 2-1\n", "", "", "RESPFUNC: failed (ret=1)\n",
         "  Different number of points: 15 in (1-1) vs. 2 in (2-1)\n"},
        {"RESPFUNC CALCIDS 1-1 1-2\nINT RESPCORR 2-1\n", "", "",
         "chebev> x=1.000000e+00 not in range (3.861218e-01,8.984680e-01)", nullptr},
        {"RESPFUNC\n", "", "", "RESPFUNC: incorrect syntax, job type not defined.", nullptr},
        {"RESPFUNC READ <R1>\n", "", "", "RESPFUNC=READ: incorrect syntax, tags not defined.", nullptr},
        {"RESPFUNC FOO\n", "", "", "RESPFUNC: invalid job type 'FOO'", nullptr},
        {"RESPFUNC READ <X> </X>\n", "", "", "RESPFUNC: failed (ret=1)\n", nullptr},
        {"RESPFUNC READ <Rbad> </Rbad>\n", "", "", "RESPFUNC: failed (ret=1)\n", " Invalid format of string `abc`\n"},
        {"RESPFUNC READ <Rlong> </Rlong>\n", "", "", nullptr, nullptr},
        {"RESPFUNC READ <R1> </R1>\nINT RESPCORR 1-1\n", "", "",
         "RespCorr> The response function table has 1 point; at least two are required.", nullptr},
    };
    for (const auto& k : cases) {
        StdcmdRunOut r = StdcmdRunInput(k.commands, k.base, k.hdr.empty() ? DefaultHeader : k.hdr);
        EXPECT_EQ(r.proc.signal, 0) << k.commands;
        EXPECT_EQ(r.proc.status, 1) << k.commands;
        // With no message, the expected error quotes exactly 501 ones, not the whole 600-character
        // Rlong line. This pins how much of a long line is shown.
        const std::string want =
            k.message ? std::string("Error!\n") + k.message + "\n"
                      : "Error!\nString '" + std::string(501, '1') + "'\n is too long! Max allowed length is 500.\n";
        // The whole of standard error is compared, so any extra or missing output fails the case.
        EXPECT_EQ(r.proc.err, want) << k.commands;
        // Checked only where a case names a line. That line comes from a step taken before the
        // failure, such as a curve tried before RESPCORR ends the run.
        if (k.log) {
            EXPECT_NE(r.log.find(k.log), std::string::npos) << k.commands << r.log;
        }
    }
}
