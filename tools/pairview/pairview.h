// Pairview: plots the radial distribution functions of a vorn log with its GED terms as
// sticks, through gnuplot.
#pragma once

// Options, reading and plotting. Returns the exit status: 0, or 1 after an error.
int PairviewMain(int argc, char** argv);
