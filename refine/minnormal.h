// The structure problem's part of the least-squares engine.
#pragma once

// Enters the normal equations of the structure problem into the engine's table of
// kinds; safe to repeat. The set-up of every structure refinement calls it.
void MinRegisterKind();
