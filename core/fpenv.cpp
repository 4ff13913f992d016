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

FpTrapsHeld::FpTrapsHeld() : saved_(fegetexcept())
{
    fedisableexcept(FE_ALL_EXCEPT);
}

FpTrapsHeld::~FpTrapsHeld()
{
    feclearexcept(FE_ALL_EXCEPT);
    if (saved_) feenableexcept(saved_);
}
