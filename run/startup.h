// Program entry and run start-up: options, the log with its banner, defaults.
#pragma once

// The whole program: options, start-up, the input file, the exit status.
int VornMain(int argc, char** argv);

void Usage(const char* prog);
// Whether a run that starts at start (seconds since 1970) warns that its version is
// probably outdated: it starts more than a year (365 days) after the build time.
bool VersionOutdated(long start, long buildTime);
// The routines that lower layers reach through hooks: the release of all data, the
// end on exhausted memory, the scattering tables of a molecule.
void InstallRunHooks();
// The state every run starts from: machine constants, start times, point-group
// tables, and the settings of ResetRunSettings.
void InitRunState();
// The thread count, the settings at their defaults, the derivative tolerance and the
// sector records, as a run starts with them.
void ResetRunSettings();
// Start-up: machine constants, thread count, times, defaults, the input test, the
// log and its banner. Ends the process with status 1 on any failure.
void InitRun(const char* inpPath, const char* logPath);
