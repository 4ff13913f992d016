// pairview: plots radial distribution functions and GED terms of a vorn log through
// gnuplot.
#include "tools/pairview/pairview.h"

int main(int argc, char** argv)
{
    return PairviewMain(argc, argv);
}
