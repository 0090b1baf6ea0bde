// The parameter file and the settings that depend on the sequence length,
// shared by every program that predicts genes.
#pragma once
#include "common/RunParameters.h"

// Reads the parameter file par.Param_File (looked for under its name, then in
// the data directory). Values given on the command line are kept.
void Read_Parameter_File(RunParameters& par, bool announce);

// Window, plot base name, plotted range and plot length once n > 0 is known.
void Adjust_For_Length(RunParameters& par, int n);
