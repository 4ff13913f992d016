// The INT and SMS commands through whole runs: their word checks, the checks of
// their curve lists, and which results end the run.
#include <gtest/gtest.h>

#include "tests/unit/support/process.h"

namespace {
struct CurvecmdRunOut {
    ProcResult proc;
    std::string log;
};

// An INT field <D> of three points and an sM(s) field <S> at the end of the input.
const char* CurvecmdField = "STOP\n<D>\nINT1\n1.0 1.0\n2.0 1.0\n3.0 1.0\n</D>\n<S>\n1.0 0.5\n</S>\n";

CurvecmdRunOut CurvecmdRunInput(const std::string& commands)
{
    TempDir dir;
    WriteFile(dir.file("run.inp"), commands + CurvecmdField);
    CurvecmdRunOut r;
    r.proc = RunVorn({"-t", "1", "run.inp"}, dir.path());
    r.log = ReadFile(dir.file("run_1.log"));
    return r;
}
} // namespace

TEST(CurveCommands, Refusals)
{
    struct {
        const char* input;
        const char* message;  // what follows "Error!\n" on standard error
    } cases[] = {
        {"INT\n", "INT: invalid syntax, job type has not been defined."},
        {"INT READ <D>\n", "INT=READ: invalid syntax, tags must be defined."},
        {"INT READ <D> </D> x\n", "INT=READ: invalid syntax, tags must be defined."},
        {"INT=READ,<X>,</X>\n", "INT=READ failed"},
        {"INT READ <D> </D> 1-1\nINT BOGUS 1-1\n", "INT: invalid job type 'BOGUS'"},
        {"INT COPYMODEL 1-1\n", "Error in ED data set."},
        {"INT READ <D> </D>\nINT COPYMODEL 1-1\n", "sMs: No molecules to calc sMs!"},
        {"SMS READ <S> </S> 1-1\nSMS COPYMODEL 1-1\n", "sMs: No molecules to calc sMs!"},
        {"INT READ <D> </D>\nINT SMOOTH 1-1\n", "INTSMOOTH> 1-1: Number of points=3 \n"},
        {"INT READ <D> </D>\nINT S4MLT 1-1 2-1\n", "Error in ED data set."},
        {"INT READ <D> </D>\nINT SCALE 1-1\n", "More then one intensity data sets are required."},
        // The smoothing spline's own message names the command and the curve it served.
        {"INT READ <D> </D>\nINT SPLDIV -1 1-1\n",
         "SPLDIV> 1-1: Invalid requirements for approximating cubic spline."},
        {"INT READ <D> </D>\nINT ADDGNOISE 1-1\n",
         "No standard deviations have been defined for the experimental total intensity 1-1!\n"},
        {"INT READ <D> </D>\nINT RSECDIV 1-1\n",
         "RSECDIV> 1-1: Nozzle-to-plate distance is not defined (NtoP=0.000000)."},
        {"INT RESPCORR 1-1\n", "Error in ED data set."},
        // No response function: the message goes into the log, the failure ends the run.
        {"INT READ <D> </D>\nINT RESPCORR 1-1\n", "INT: failed (ret=1)\n"},
        {"INT read <D> </D>\n", "INT: invalid job type 'read'"},
        {"SMS\n", "SMS: invalid syntax, job type has not been defined."},
        {"SMS READ <D> 1-1\n", "SMS=READ: invalid syntax, tags must be defined."},
        {"SMS READ <D> </D>\n", "SMS=READ: one intensity identificator must be defined."},
        {"SMS READ <D> </D> 1-1 1-2\n", "SMS=READ: one intensity identificator must be defined."},
        {"SMS READ <D> </D> 0-1\n", "SMS=READ: invalid intensity identificator 0-1."},
        {"SMS READ <D> </D> 1-0\n", "SMS=READ: invalid intensity identificator 1-0."},
        {"SMS READ <D> </D> 2-10001\n",
         "SMS=READ: intensity identificator 2-10001 is too large! Max allowed number is 10000."},
        {"SMS ADDGNOISE 1-1\n", "Error in ED data set."},
        {"SMS FOO\n", "SMS: invalid job type 'FOO'"},
    };
    for (const auto& k : cases) {
        CurvecmdRunOut r = CurvecmdRunInput(k.input);
        EXPECT_EQ(r.proc.signal, 0) << k.input;
        EXPECT_EQ(r.proc.status, 1) << k.input;
        EXPECT_EQ(r.proc.err, std::string("Error!\n") + k.message + "\n") << k.input;
    }
}

TEST(CurveCommands, ReadersInARun)
{
    // A missing SMS field only prints "Err": the run goes on.
    CurvecmdRunOut r = CurvecmdRunInput("SMS READ <X> </X> 1-1\nINT READ <D> </D>\nSMS READ <S> </S> 1-2\n");
    EXPECT_EQ(r.proc.status, 0);
    EXPECT_EQ(r.proc.out, "Initializing VORN....Ok\nReading experimental sM(s) 1-1....Err\n"
                          "Reading ED intensity data....Ok\nReading experimental sM(s) 1-2....Ok\n");
    EXPECT_NE(r.log.find(" Reading experimental sM(s) 1-1....\n   Opening tag '<X>' has not been found!\n"),
              std::string::npos)
        << r.log;
    EXPECT_NE(r.log.find(" Normal VORN termination."), std::string::npos);

    // A failed INT READ ends the run after its own log lines.
    r = CurvecmdRunInput("INT READ <X> </X>\n");
    EXPECT_EQ(r.proc.status, 1);
    EXPECT_EQ(r.proc.out, "Initializing VORN....Ok\nReading ED intensity data....Err\n");
    EXPECT_NE(r.log.find(" Reading ED intensity data.\n   Opening tag '<X>' has not been found!\n"),
              std::string::npos)
        << r.log;
}

TEST(CurveCommands, JobsInARun)
{
    // Each listed curve in the order of the line (a curve named twice twice); TSCALE
    // with an empty list only frames its report; SPLDIV without a number allows no
    // inflection point; the jobs' results are not looked at.
    CurvecmdRunOut r = CurvecmdRunInput("INT READ <D> </D>\nINT S4MLT 1-1 1-1\nINT TSCALE\nINT SPLDIV 1-1\n"
                        "SMS ADDGNOISE 1-1\n");
    EXPECT_EQ(r.proc.status, 0) << r.log;
    EXPECT_EQ(r.proc.out, "Initializing VORN....Ok\nReading ED intensity data....Ok\n"
                          "Scaling experimental intensity curves....Ok\n"
                          "Smoothing and modifying 1-1 intensity....Ok\n");
    const std::string rule = " " + std::string(74, '-') + "\n";
    EXPECT_NE(r.log.find(" 2> INT S4MLT 1-1 1-1\n Total intensity 1-1 multiplied by s^4.\n"
                         " Total intensity 1-1 multiplied by s^4.\n 3> INT TSCALE\n" +
                         rule + " Scaling experimental intensity curves with t-factors.\n" + rule + " 4> "),
              std::string::npos)
        << r.log;
    EXPECT_NE(r.log.find("  Cubic spline, number of inflection points: 0 (0 points requested).\n"),
              std::string::npos)
        << r.log;
    EXPECT_NE(r.log.find(" 5> SMS ADDGNOISE 1-1\n"), std::string::npos) << r.log;
}
