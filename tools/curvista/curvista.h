// Curvista: plots the curve tables of a vorn log through gnuplot.
#pragma once

// Options, reading and plotting. Returns the exit status: 0, or 1 after an error.
int CurvistaMain(int argc, char** argv);
