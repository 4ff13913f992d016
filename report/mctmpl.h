// Templates for the Monte-Carlo range fields: ZMATMC from the running ranges of the
// z-matrix parameters (PRINT ZMATMCTMPL), TERMSMC from those of the GED terms'
// amplitudes and corrections (PRINT AMPLMCTMPL, CORRMCTMPL).
#pragma once

struct Molecule;

// The last Monte-Carlo group number handed out by a template; the numbers run on
// across templates, molecules and PRINT commands of a run.
extern int McTmplGroupCount;

// Each writes nothing when the molecule lacks the data. A quantity never varied
// (its running minimum above its maximum) is proposed at its current value.
void PrintZmMcTemplate(Molecule* mol);
void PrintAmplMcTemplate(Molecule* mol);
void PrintCorrMcTemplate(Molecule* mol);
