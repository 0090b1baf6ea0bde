// The parameter file and the settings that depend on the sequence length,
// shared by every program that predicts genes.
#pragma once
#include <cstdio>
#include <string>

#include "common/RunParameters.h"

// Reads the parameter file par.Param_File (looked for under its name, then in
// the data directory). Values given on the command line are kept.
// A value taken that is nan or inf ends the run (status 1).
void Read_Parameter_File(RunParameters& par, bool announce);

// The six tokens of an open parameter file, into the settings not given on
// the command line. False with a one-line message when a value taken is nan
// or inf.
bool Read_Parameter_Values(FILE* f, RunParameters& par, std::string& error);

// Window, plot base name, plotted range and plot length once n > 0 is known.
void Adjust_For_Length(RunParameters& par, int n);
