// The term values of a calibration standard (STDPARAMS STDTERMS). Every input builds
// the scattering of all the standards first; a coarse s grid keeps that cheap, as
// the reader, not the scattering, is what is tried here.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS("BASE READ <base> </base>\nINT READ <int> </int>\n"
                   "STDPARAMS StdCCl4 STDTERMS <fz> </fz>\nPRINT STDPARAMS\n",
                   "<base>\nEDElScatFacMethod Born1Pot1\nEDInelScatFacMethod None\nGFstep 2.0\n</base>\n"
                   "<int>\nINT1 Lam=0.05 NtoP=500.0 Std=CCl4 IModel=a2bgl\n2.0 100.0\n"
                   "5.0 98.0\n10.0 50.0\n20.0 20.0\n</int>\n")
