// The command interpreter: runs an input file from top to bottom.
#pragma once

// Executes the input file; returns only at its end without STOP.
void RunCommands(const char* path);
