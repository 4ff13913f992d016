// The command interpreter: runs an input file from top to bottom.
#pragma once

// Executes the input file; returns only at its end without STOP.
void RunCommands(const char* path);

// Molecule names of commands: whether the name at the row's place exists. Until
// the molecule registry installs its look-up, every name exists.
using MolExistsFn = bool (*)(const char* name);
void SetMolExistsHook(MolExistsFn fn);
