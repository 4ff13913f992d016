// curvista: plots intensity and sM(s) curves of a vorn log through gnuplot.
#include "tools/curvista/curvista.h"

int main(int argc, char** argv)
{
    return CurvistaMain(argc, argv);
}
