// The release of every process-wide table at the end of a run.
#pragma once

// Releases everything in one fixed order; safe with nothing loaded and twice.
void FreeAll();
