// The global settings and their start-up defaults.
#include "core/settings.h"

#include <cmath>

#include "numerics/machar.h"

GlobalSettings Cfg;

void SettingsStartup()
{
    Cfg.SVDTol = 1000.0 * std::fabs(MathInfo.eps);
    Cfg.LsqGrdTol = std::pow(MathInfo.eps, 0.33);
}
