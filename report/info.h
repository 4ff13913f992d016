// The INFO report: input and log names, the molecules of the run and the main settings.
#pragma once

// Writes the report into the log (PRINT INFO, report code 7).
void PrintInfo();
