// The state of the run that every layer reads: the input and log paths, the echo
// flags, the thread option, and the small process queries built on the platform.
#pragma once
#include <cstddef>
#include <string>

// Longest path kept for the input and the log file, terminating zero included.
inline constexpr std::size_t PathSize = 4096;

extern char InpPath[PathSize];  // input file as written on the command line
extern char LogPath[PathSize];  // the log file
extern int EchoFlags;           // 1 cmd, 2 base, 4 mol, 8 img
extern long OptThreads;         // -t value; 0 when absent or 0

// Echo bits.
inline constexpr int EchoCmd = 1;
inline constexpr int EchoBase = 2;
inline constexpr int EchoMol = 4;
inline constexpr int EchoImg = 8;

// name without the text from its last mark character on, unless the stop character
// occurs after that mark (stop 0: always removed); empty for a null name.
std::string StripExt(const char* name, char mark, char stop);
int CpuCount();
int GetPid();
void SleepUs(unsigned long us);
