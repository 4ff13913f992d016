// The characteristics of double arithmetic, measured once at start-up.
#pragma once

struct MachineInfo {
    int ibeta = 0;   // radix
    int it = 0;      // radix digits of the significand
    int irnd = 0;    // rounding kind, +3 for gradual underflow
    int ngrd = 0;    // guard digits of a truncating multiplication
    int machep = 0;  // exponent of eps
    int negep = 0;   // exponent of epsneg
    int iexp = 0;    // bits of the exponent
    int minexp = 0;  // exponent of the smallest normalised number
    int maxexp = 0;  // smallest exponent that overflows
    double eps = 0.0;     // zero and equality tolerance of the program
    double epsneg = 0.0;
    double xmin = 0.0;    // guard against dividing by numbers too small to trust
    double xmax = 0.0;    // value of an unbounded quantity
};

extern MachineInfo MathInfo;

// The MACHAR probe: measures radix, digits, rounding, epsilons and exponent range
// without ever overflowing, and stores the thirteen values through the pointers.
void machar(int* ibeta, int* it, int* irnd, int* ngrd, int* machep, int* negep, int* iexp,
            int* minexp, int* maxexp, double* eps, double* epsneg, double* xmin, double* xmax);

// machar into MathInfo.
void MathInfoInit();
