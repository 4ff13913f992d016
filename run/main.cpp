// vorn: gas-phase electron diffraction analysis, one input file per run.
#include "run/startup.h"

int main(int argc, char** argv)
{
    return VornMain(argc, argv);
}
