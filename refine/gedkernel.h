// The term sums of the refinement (the model with its derivatives by the groups) at
// a block of points, on the processor's vector unit.
#pragma once
#include <cstddef>
#include <cstdint>

struct GedDerivScratch;
struct GedMolPlan;

// Adds the contributions of the static molecule planned in mp at the nb points of the
// block in w (nb <= GedBlockPoints; s, s^2, 1/Iat; grid points gridIndex) to the model
// sums w.sm and its derivatives to the rows w.rows, in term order and, within a term,
// in the order of its additions, so that each value is the same bits whatever the
// block; a scaled addition is stored times the point's Scale w.scale. The
// exponential, sine and cosine are those of VecExp, VecSin and VecCos, lane for lane.
// w.g and w.term hold the g-functions' and the term's values at the block's points
// (GedSmsDerivScratch sizes them). The traps are held for the call.
void GedKernelBlock(const GedMolPlan& mp, const std::int64_t* gridIndex, std::size_t nb, GedDerivScratch& w);

// rows[g][j] *= scale[j] for the rows g = 1..n whose skip[g] is 0 and the points
// j < nb of the block: each product the scalar one.
void GedKernelScale(double* const* rows, const unsigned char* skip, std::size_t n, const double* scale,
                    std::size_t nb);
