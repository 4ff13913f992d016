// Program entry and run start-up: options, the log with its banner, defaults.
#pragma once

// The whole program: options, start-up, the input file, the exit status.
int VornMain(int argc, char** argv);

void Usage(const char* prog);
// Start-up: machine constants, thread count, times, defaults, the input test, the
// log and its banner. Ends the process with status 1 on any failure.
void InitRun(const char* inpPath, const char* logPath);
