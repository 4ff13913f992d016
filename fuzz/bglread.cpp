// A measured background of BGL READ for a curve read before it.
#include "fuzz/harness.h"

VORN_FIELD_HARNESS("BASE READ <base> </base>\nINT READ <int> </int>\nBGL READ <fz> </fz> 1-1\n"
                   "PRINT BGL INT\n",
                   "<base>\nEDElScatFacMethod Born1Pot1\nEDInelScatFacMethod None\n</base>\n"
                   "<int>\nINT1 Lam=0.05 NtoP=500.0 Std=CCl4 IModel=mbgl\n2.0 1.0\n3.0 0.9\n"
                   "4.0 0.8\n</int>\n")
