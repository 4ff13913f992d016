// The commands of force fields, normal modes, cubic force fields and
// thermodynamic functions: F2C, F3C, F3N, VMOD and THERMO.
#pragma once

struct InpLine;

// Handlers of the command table; their results are tested.
// F2C mol GAUSSIANARCH|FREEFC|CFOURFCM|ORCAHESS|CFOURLOG|CFOURFJA64 tag1 [tag2].
int F2CCommand(const InpLine& line);
// F3C mol GAUSSIANARCH tag1 [tag2], or F3C mol CONVF3N.
int F3CCommand(const InpLine& line);
// F3N mol IDXLIST|ORCAVPT2 tag1 [tag2], or F3N mol CONVF3C.
int F3NCommand(const InpLine& line);
// VMOD mol DIAGF2MC, or VMOD mol READFREQ|READSCALEMC|ORCAHESS|CFOURFJA64 tag1 [tag2].
int VmodCommand(const InpLine& line);
// THERMO STAT mol [key=value ...].
int ThermoCommand(const InpLine& line);
