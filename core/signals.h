// The fatal-signal handler: reports the signal and the call stack, stops the
// workers, releases all data and lets the signal end the process.
#pragma once
#include <csignal>

// Installs OnSignal for SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGFPE, SIGSEGV, SIGTERM, SIGILL.
void InstallSignalHandlers();
void OnSignal(int sig, siginfo_t* info, void* context);

// Decimal digits of the magnitude of value <= 0, computed on the negative value
// itself without library calls; returns the position after the last digit.
char* SigIntDigits(char* buf, int value);
// An int with its sign, the same way; returns the position after the last character.
char* SigIntToText(char* buf, int value);
