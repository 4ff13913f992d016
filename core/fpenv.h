// The floating-point traps: switched on for the whole run, held around conversions
// of input text so that a token such as 1.0e999 cannot raise a signal.
#pragma once

// Enables the traps for invalid operation, division by zero and overflow.
void FpTrapsOn();

// Holds the traps for its lifetime and restores them afterwards, with any flag
// raised meanwhile cleared first; inside another hold (or with the traps off) it
// costs next to nothing, so a loop of held steps is best held once around the loop.
class FpTrapsHeld {
public:
    FpTrapsHeld();
    ~FpTrapsHeld();
    FpTrapsHeld(const FpTrapsHeld&) = delete;
    FpTrapsHeld& operator=(const FpTrapsHeld&) = delete;

private:
    int saved_;
};
