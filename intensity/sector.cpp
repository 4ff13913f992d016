// The sector function records.
#include "intensity/sector.h"

#include <numbers>

SectorFunction GedSector;
SectorFunction GedRegSector;

void SecInitAll()
{
    for (SectorFunction* s : {&GedSector, &GedRegSector}) {
        *s = SectorFunction{};
        s->model = 1;
        s->A = 2.0 * std::numbers::pi;
        s->n = 3.0;
        s->rmax = 100.0;
    }
}

void SecFree(SectorFunction& sec)
{
    sec.r.clear();
    sec.red.clear();
    sec.y2.clear();
    sec.sigma.clear();
    sec.sy2.clear();
    sec.r.shrink_to_fit();
    sec.red.shrink_to_fit();
    sec.y2.shrink_to_fit();
    sec.sigma.shrink_to_fit();
    sec.sy2.shrink_to_fit();
    sec.npts = 0;
}
