// The GF command: the molecule's s grid, atomic intensity and g-functions for the
// electron energy given as a wavelength or an accelerating voltage.
#include "intensity/gfcmd.h"

#include <cstdio>
#include <cstring>

#include "core/fatal.h"
#include "core/log.h"
#include "core/parser.h"
#include "core/settings.h"
#include "intensity/scatblock.h"
#include "intensity/scatfac.h"
#include "intensity/sgrid.h"
#include "intensity/wavelength.h"
#include "molecule/molecule.h"
#include "vibration/dynmodel.h"
#include "vibration/dynweights.h"

// The steps run in a fixed order: free the old scattering data, build the s grid, compute the
// factors at voltage U, then check the g-functions. The test !(value > 0.0) also rejects NaN. For
// kinds other than the two units, lambda and U stay 0, gamma 1 and beta 0.
int MolCalcScatFac(Molecule* mol, int kind, int verbose, double value)
{
    if (!mol) Fatal("MolCalcScatFac> No molecule.");
    if (verbose) {
        std::printf("Calculating scattering factors for %s....", mol->name.c_str());
        std::fflush(stdout);
        LogMsg("Calculating scattering factors for %s.\n", mol->name.c_str());
    }
    double lambda = 0.0, U = 0.0, gamma = 1.0, beta = 0.0;
    if (kind == GfUnitLambda) {
        if (!(value > 0.0)) Fatal(Msg("Invalid Lambda=%.8f\n", value));
        lambda = value;
        U = LambdaToU(lambda);
    } else if (kind == GfUnitVoltage) {
        if (!(value > 0.0)) Fatal(Msg("Invalid U=%e\n", value));
        U = value;
        lambda = UToLambda(U);
    }
    if (kind == GfUnitLambda || kind == GfUnitVoltage) {
        gamma = RelGamma(U);
        beta = RelBeta(U);
    }
    if (verbose) {
        LogMsg("  lambda = %.8e Angstroms\n", lambda);
        LogMsg("  U = %.8e kV\n", U);
        LogMsg("  v/c = %.8e\n", beta);
        LogMsg("  m/m0 = %.8e\n", gamma);
    }
    MolFreeScat(mol);
    MolInitSgrid(*mol);
    ElScatCalc(*mol, Cfg.EDElScatFacMethod, Cfg.EDInelScatFacMethod, U);
    MolCheckGf(*mol);
    // The last basic pseudoconformer of a dynamic parent to get its scattering data
    // completes the added ones.
    if (Molecule* parent = mol->parent; parent && parent->kind == MolKindDynamic && DynGfunReady(parent))
        DynInitGfun(parent);
    if (verbose) {
        LogPrint("...Ok\n\n");
        std::printf("Ok\n");
        std::fflush(stdout);
    }
    return 0;
}

// word(0) names the molecule, word(1) must be AUTO and the first real is the energy value. Units
// may appear more than once, and the last one wins. For example, "Units=kV" with 60 gives a 60 kV
// voltage.
int GfCommand(const InpLine& line)
{
    const char* cmd = line.name.c_str();
    if (line.nword() < 2) Fatal(Msg("%s: invalid syntax.\n", cmd));
    // The interpreter skips names that are not defined; a direct call does the same.
    Molecule* mol = MolOfCommand(line, 0);
    // An undefined molecule returns 0 with no error and no further checks.
    if (!mol) return 0;
    if (std::strcmp(line.word(1), "AUTO") != 0)
        Fatal(Msg("%s: invalid mode, job or format type '%s'", cmd, line.word(1)));
    if (line.nreal() < 1) Fatal(Msg("%s: parameter not defined.", cmd));
    int unit = GfUnitLambda;
    for (int k = 0; k < line.nkv(); k++) {
        const std::string& key = line.keys[static_cast<std::size_t>(k)];
        const std::string& val = line.values[static_cast<std::size_t>(k)];
        if (key != "Units") continue;
        if (val == "A")
            unit = GfUnitLambda;
        else if (val == "kV")
            unit = GfUnitVoltage;
        else
            Fatal(Msg("%s: invalid setting %s=%s", cmd, key.c_str(), val.c_str()));
    }
    return MolCalcScatFac(mol, unit, 1, line.reals[0]);
}
