// The floating-point traps.
#include "core/fpenv.h"

#include <cfenv>

namespace {
constexpr int TrappedExceptions = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
}

void FpTrapsOn()
{
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(TrappedExceptions);
}

// Switching the traps costs far more than the arithmetic that a hold usually
// covers (a change of the x87 control word alone takes tens of nanoseconds), so a
// hold inside another, or where the traps are off, changes nothing: the flags raised
// in it are cleared when the traps come back on.
FpTrapsHeld::FpTrapsHeld() : saved_(fegetexcept())
{
    if (saved_) fedisableexcept(FE_ALL_EXCEPT);
}

FpTrapsHeld::~FpTrapsHeld()
{
    if (!saved_) return;
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(saved_);
}
